#pragma once
// Every extension helper in one include.
#include <corvane/framework/Entity/EntityExtensions.h>
#include <corvane/framework/Inject/AddListener.h>
#include <corvane/framework/Inject/Extensions.h>
#include <corvane/framework/Inject/GetAwaiter.h>
#include <corvane/framework/Inject/Inject.h>
#include <corvane/framework/Inject/Refresh.h>

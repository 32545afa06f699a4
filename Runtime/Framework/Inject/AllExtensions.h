#pragma once
// Every extension helper in one include.
#include "Framework/Entity/EntityExtensions.h"
#include "Framework/Inject/AddListener.h"
#include "Framework/Inject/Extensions.h"
#include "Framework/Inject/GetAwaiter.h"
#include "Framework/Inject/Inject.h"
#include "Framework/Inject/Refresh.h"

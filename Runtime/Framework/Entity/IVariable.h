#pragma once
// IVariable: a boxed value of an attribute table (Variable<T>, Variables<T>).

namespace Corvane::Interface {

class IVariable {
public:
    virtual ~IVariable() = default;
};

}  // namespace Corvane::Interface

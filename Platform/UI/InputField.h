#pragma once
// InputField: a UI text-entry field: its text, how much may be typed, what kind of content it
// takes and how it treats line breaks, with its value-change event. A read-only field shows its
// text but takes no typing.
#include <string>

#include <corvane/platform/Reflection/Enum.h>
#include <corvane/platform/UI/Control.h>
#include <corvane/platform/UI/UIEvent.h>

namespace Engine {

enum class InputContentType {
    Standard,
    Autocorrected,
    IntegerNumber,
    DecimalNumber,
    Alphanumeric,
    Name,
    EmailAddress,
    Password,
    Pin,
    Custom
};
ENGINE_ENUM(InputContentType, Standard, Autocorrected, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress,
            Password, Pin, Custom)

enum class InputLineType { SingleLine, MultiLineSubmit, MultiLineNewline };
ENGINE_ENUM(InputLineType, SingleLine, MultiLineSubmit, MultiLineNewline)

class InputField : public Control {
public:
    UIEvent<const std::string&> onValueChanged;
    bool readOnly = false;
    /// Longest text in characters (UTF-8 code points) a user may type; 0 for no limit.
    int characterLimit = 0;
    InputContentType contentType = InputContentType::Standard;
    InputLineType lineType = InputLineType::SingleLine;

    [[nodiscard]] const std::string& text() const { return current; }
    /// Sets the text as the program gives it (not cut to the limit); raises onValueChanged when
    /// it changed (and `notify`).
    void SetText(std::string value, bool notify = true) {
        if (value == current) return;
        current = std::move(value);
        if (notify) onValueChanged.Invoke(current);
    }

private:
    std::string current;
};

}  // namespace Engine

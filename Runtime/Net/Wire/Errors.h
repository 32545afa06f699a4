#pragma once
// Error kinds raised by the codecs. Each is a type of its own so that callers can tell them
// apart (reading a message id catches exactly EndOfStreamException); the dispatcher catches
// everything per message and drops the sender.
#include <stdexcept>
#include <string>

namespace Corvane::Net {

/// The data ended before the value did.
class EndOfStreamException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// An argument was invalid (base of the range error).
class ArgumentException : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// A count or size argument out of its range.
class ArgumentOutOfRangeException : public ArgumentException {
public:
    using ArgumentException::ArgumentException;
};

/// A value exceeded a fixed limit of the format (text longer than 65534 bytes).
class IndexOutOfRangeException : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

/// A length prefix too large to represent.
class OverflowException : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

/// Text to be written was not valid UTF-8.
class EncoderFallbackException : public ArgumentException {
public:
    using ArgumentException::ArgumentException;
};

/// Received bytes were not valid UTF-8.
class DecoderFallbackException : public ArgumentException {
public:
    using ArgumentException::ArgumentException;
};

/// Text that does not parse as an absolute URI.
class UriFormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A connection handed to a handler that expects another connection type.
class InvalidCastException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Corvane::Net

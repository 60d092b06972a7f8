// An input that cannot be used: a bad --input text, or a table that cannot be read.
#pragma once

#include <stdexcept>

class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reading the argument bytes of a drawing action.
#pragma once

#include <cstdint>

#include "agicode/agicode.h"

namespace agicode {

// Reads the next argument of a variable argument list into `value`. A byte
// of 0xF0 or more ends the list: the reading position goes back onto the
// node that held it, so that the interpreter reads it next as an action
// code, and the answer is false. At the end of the list the position stays
// at the end.
inline bool readArg(picCodeNode** temp, std::uint8_t& value) {
    picCodeNode* const at = *temp;
    value = getCode(temp);
    if (value < 0xF0) return true;
    *temp = at;
    return false;
}

}  // namespace agicode

// Reading the argument bytes of a drawing action.
#pragma once

#include <cstdint>

#include "picture/agicode.h"
#include "picture/codes.h"

namespace picture {

// Reads the next argument of a variable argument list into `value`. A byte
// of 0xF0 or more ends the list: the reading position goes back onto the
// node that held it, so that the interpreter reads it next as an action
// code, and the answer is false. At the end of the codes the position stays
// at the end.
inline bool readArg(CodeReader& codes, std::uint8_t& value) {
    picCodeNode* const at = codes.at;
    value = codes.next();
    if (value < code::firstAction) return true;
    codes.at = at;
    return false;
}

}  // namespace picture

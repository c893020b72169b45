#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "params/Catalogue.h"

namespace varnex {

// Why a value is not one the module takes for its setting. Toolkit-free:
// the window words it in its language, batch mode in English.
struct ValueProblem {
    enum class Kind {
        None,
        ControlCharacter,  // a line break or another control character
        ProtocolMarker,    // one of the reply markers; `detail` names it
        NotInteger,
        OutOfRange,        // not within low..high
        NotAChoice,        // a list position it does not have; `high` + 1 choices
        TooLong,           // more than `high` characters; `low` is the length
        Unstorable,        // `detail`: a character the module cannot store
        PhoneCharacter,    // `detail`: the character that does not belong
        PhoneLength,       // no digits, or more than `high` of them
        ContactId,
        UserId,
        NotACode,          // `detail`: the codes it takes, joined by ", "
    };
    Kind kind = Kind::None;
    int low = 0;
    int high = 0;
    std::wstring detail;

    bool Valid() const { return kind == Kind::None; }
    // Never sent, whoever asks: it would run as commands of its own or cut
    // the module's reply short.
    bool Unsendable() const { return kind == Kind::ControlCharacter || kind == Kind::ProtocolMarker; }
};

// What the module takes for a setting, as the catalogue row tells it:
//  - spin edits and bars: a whole number within the row's range;
//  - lists: one of their positions;
//  - phone numbers: empty, or an optional "+" and 1 to 20 digits;
//  - Contact-ID codes: 4 digits, the first 1 or 3; the user number: 4 of 0-9, A-F;
//  - SMS texts: at most 160 characters the module can store;
//  - the hidden holders: one of their codes (a value the write repairs
//    first, such as an empty control mode, counts as one);
//  - every text: no control character and none of the reply markers.
// Check boxes take anything: whatever text checks them.
ValueProblem CheckValue(const ParamDef& row, std::wstring_view value);

// The longest SMS text the module keeps, and the most digits of a phone number.
inline constexpr int kSmsMaxLength = 160;
inline constexpr int kPhoneMaxDigits = 20;

}  // namespace varnex

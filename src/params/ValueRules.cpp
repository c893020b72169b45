/*
 * Checks a setting's value text against what the module takes for its catalogue row and returns a
 * ValueProblem naming the first rule it breaks, or an empty one. CheckValue is the entry: check
 * boxes and labels pass at once. Every other kind is then refused for a control character or a
 * reply marker. Number controls are parsed and ranged, and edits go to CheckText, which picks a
 * checker by the row's control name or key. kCodes pairs each hidden holder with its codes and a
 * test for the values a write mends itself.
 */
#include "params/ValueRules.h"

#include <array>
#include <charconv>
#include <string>

#include "link/Codepage.h"
#include "link/CommandProtocol.h"

namespace varnex {
namespace {

using Kind = ValueProblem::Kind;

ValueProblem Problem(Kind kind, int low = 0, int high = 0, std::wstring detail = {}) {
    return ValueProblem{kind, low, high, std::move(detail)};
}

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A whole number as the window writes one: an optional "-" and digits.
bool ParseWhole(std::wstring_view text, long long& value) {
    // At most 18 characters keeps any accepted text inside long long, so from_chars cannot
    // overflow; a lone "-" or a later "-" fails.
    if (text.empty() || text.size() > 18) return false;
    std::string ascii;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (!((c >= L'0' && c <= L'9') || (c == L'-' && i == 0))) return false;
        ascii += static_cast<char>(c);
    }
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    return error == std::errc() && end == ascii.data() + ascii.size();
}

ValueProblem CheckWhole(std::wstring_view value, int low, int high, Kind outside) {
    long long n = 0;
    if (!ParseWhole(value, n)) return Problem(Kind::NotInteger);
    // Compared as long long, so "3000000000" against 0..100 gives the outside kind with 0 and 100
    // rather than wrapping.
    if (n < low || n > high) return Problem(outside, low, high);
    return {};
}

ValueProblem CheckPhone(std::wstring_view value) {
    if (value.empty()) return {};
    // Blanks are the commonest slip ("+36 30 ..."): named first wherever they are.
    if (value.find(L' ') != std::wstring_view::npos) return Problem(Kind::PhoneCharacter, 0, 0, L" ");
    // Only digits count: "+" alone gives PhoneLength 1..20, and a "+" past the first place is
    // reported as the stray character.
    int digits = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const wchar_t c = value[i];
        if (c >= L'0' && c <= L'9') ++digits;
        else if (!(c == L'+' && i == 0)) return Problem(Kind::PhoneCharacter, 0, 0, std::wstring(1, c));
    }
    if (digits == 0 || digits > kPhoneMaxDigits) return Problem(Kind::PhoneLength, 1, kPhoneMaxDigits);
    return {};
}

ValueProblem CheckContactId(std::wstring_view value) {
    // ok turns false on the wrong length or first digit and stays false through the loop, so
    // "1234" passes while "2234" and "123" fail.
    bool ok = value.size() == 4 && (value[0] == L'1' || value[0] == L'3');
    for (wchar_t c : value) ok = ok && c >= L'0' && c <= L'9';
    return ok ? ValueProblem{} : Problem(Kind::ContactId);
}

ValueProblem CheckUserId(std::wstring_view value) {
    bool ok = value.size() == 4;
    // Only uppercase hex passes: "00AF" is valid, "00af" gives UserId.
    for (wchar_t c : value) ok = ok && ((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'));
    return ok ? ValueProblem{} : Problem(Kind::UserId);
}

ValueProblem CheckSms(std::wstring_view value) {
    // Characters are checked before length, so a 200-character text with one unstorable character
    // reports Unstorable; TooLong carries the length in low.
    for (wchar_t c : value)
        if (!CanEncodeAnsi(std::wstring(1, c))) return Problem(Kind::Unstorable, 0, 0, std::wstring(1, c));
    if (value.size() > static_cast<std::size_t>(kSmsMaxLength))
        return Problem(Kind::TooLong, static_cast<int>(value.size()), kSmsMaxLength);
    return {};
}

// The hidden holders and the codes they take; `repaired` is what a write
// mends before it sends anything, so it counts as a code here.
struct Codes {
    const char* control;
    std::array<const wchar_t*, 4> codes;
    bool (*repaired)(std::wstring_view);
};
// A value these accept counts as valid before the code list is tried: ShortMode takes "" or "N",
// while "NA" fails with detail "NO, NC, CA".
bool ShortMode(std::wstring_view v) { return v.size() < 2; }
bool NoControlMode(std::wstring_view v) { return v.empty(); }
bool Never(std::wstring_view) { return false; }
const Codes kCodes[] = {
    {"_edIN1", {L"NO", L"NC", L"CA", nullptr}, ShortMode},
    {"_edIN2", {L"NO", L"NC", L"CA", nullptr}, ShortMode},
    {"_edRelay1Control", {L"0", L"1", L"2", nullptr}, NoControlMode},
    {"_edRelay2Control", {L"0", L"1", L"2", nullptr}, NoControlMode},
    {"_edRelay1TempInOut", {L"0", L"1", L"2", L"3"}, Never},
    {"_edRelay2TempInOut", {L"0", L"1", L"2", L"3"}, Never},
};

const Codes* CodesOf(const ParamDef& row) {
    for (const Codes& c : kCodes)
        if (row.control == c.control) return &c;
    return nullptr;
}

ValueProblem CheckCodes(const Codes& codes, std::wstring_view value) {
    if (codes.repaired(value)) return {};
    std::wstring list;
    for (const wchar_t* code : codes.codes) {
        // A null entry ends a list shorter than four codes.
        if (!code) break;
        if (value == code) return {};
        if (!list.empty()) list += L", ";
        list += code;
    }
    return Problem(Kind::NotACode, 0, 0, list);
}

ValueProblem CheckText(const ParamDef& row, std::wstring_view value) {
    // The first matching rule wins: holder controls before the key suffixes, so a holder is never
    // checked as a phone number.
    if (const Codes* codes = CodesOf(row)) return CheckCodes(*codes, value);
    if (EndsWith(row.key, ".PN")) return CheckPhone(value);
    if (EndsWith(row.key, ".CEID")) return CheckContactId(value);
    if (row.key == "UID:CIDUID.CID") return CheckUserId(value);
    if (row.key.rfind("SMS:", 0) == 0) return CheckSms(value);
    return {};
}

}  // namespace

ValueProblem CheckValue(const ParamDef& row, std::wstring_view value) {
    if (row.kind == ControlKind::CheckBox || row.kind == ControlKind::Label) return {};
    // First what could never be sent, whatever the setting.
    if (CommandProtocol::HoldsControlCharacter(value)) return Problem(Kind::ControlCharacter);
    if (const std::wstring_view marker = CommandProtocol::MarkerIn(value); !marker.empty())
        return Problem(Kind::ProtocolMarker, 0, 0, std::wstring(marker));
    switch (row.kind) {
        case ControlKind::SpinEdit:
        case ControlKind::TrackBar: return CheckWhole(value, row.minimum, row.maximum, Kind::OutOfRange);
        case ControlKind::ComboBox:
        case ControlKind::RadioGroup: return CheckWhole(value, row.minimum, row.maximum, Kind::NotAChoice);
        case ControlKind::Edit: return CheckText(row, value);
        case ControlKind::CheckBox:
        case ControlKind::Label: break;
    }
    return {};
}

}  // namespace varnex

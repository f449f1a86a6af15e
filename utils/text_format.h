// The one formatter of dictionary texts that carry printf placeholders. A translated text
// is outside input: it may hold fewer or other conversions than the code passes, or ones
// printf would write through ("%n") or blow up ("%99999d"). Only the conversions that
// match the arguments the caller passes are substituted; everything else is printed as
// it stands.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace localization {

// What a conversion takes: %s and %S a text; %d %i %u %o %x %X %c an integer;
// %f %F %e %E %g %G %a %A a floating-point number.
enum class FormatKind { kText, kInteger, kFloat };

// One argument of a formatted text. Texts are viewed, not copied: the argument lives as
// long as the call's argument list.
class FormatArg {
public:
    FormatArg(const wchar_t* text) : kind_(FormatKind::kText), text_(text ? text : L"") {}
    FormatArg(const std::wstring& text) : kind_(FormatKind::kText), text_(text) {}
    FormatArg(std::wstring_view text) : kind_(FormatKind::kText), text_(text) {}
    template <std::integral T>
    FormatArg(T value)
        : kind_(FormatKind::kInteger),
          integer_(static_cast<uint64_t>(static_cast<std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>>(value))),
          unsigned_(std::is_unsigned_v<T>) {}
    template <std::floating_point T>
    FormatArg(T value) : kind_(FormatKind::kFloat), float_(static_cast<double>(value)) {}

    FormatKind Kind() const { return kind_; }
    std::wstring_view Text() const { return text_; }
    // The integer's bits, and whether it came from an unsigned type.
    uint64_t Integer() const { return integer_; }
    bool IsUnsigned() const { return unsigned_; }
    double Float() const { return float_; }

private:
    FormatKind kind_;
    std::wstring_view text_;
    uint64_t integer_ = 0;
    bool unsigned_ = false;
    double float_ = 0;
};

// The text with its conversions filled: the n-th conversion takes the n-th argument when
// their kinds match, and is printed as written when they do not or when no argument is
// left; arguments beyond the conversions are not used. A conversion is '%', then any of
// the flags "-+ #0", a width and a '.' precision of at most two digits each, an optional
// length (hh h l ll L j z t, ignored: the argument's own type counts) and one of the
// letters above. "%%" is one percent sign. Anything else after a '%' (%n, %p, '*',
// positions, wider fields) is no conversion and stays literal. Numbers use '.' whatever
// the locale.
std::wstring FormatText(std::wstring_view format, std::initializer_list<FormatArg> args);

// The kinds of the conversions of format, in order (what FormatText substitutes).
std::vector<FormatKind> ListConversions(std::wstring_view format);

}  // namespace localization

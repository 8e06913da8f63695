// The numbers of M3D text: how the reader reads each kind of number, and
// how the writer writes a float so that the reader reads that very float
// back. Both sides stand on the same readings, so they cannot disagree.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- readings of a token's leading number

// A token's number is its longest leading decimal number (sign, digits,
// point, exponent: no hexadecimal, no "inf"), whatever the locale; a token
// that starts with no number reads as 0, and what follows the number is
// ignored.

// The number correctly rounded to double, as atof reads it: infinity
// beyond the double range.
double M3DtokenDouble(const char* token);
// The same without the quick path for short plain numbers.
double M3DtokenDoubleInFull(const char* token);

// The float fields of the text. Each is the number read exactly, scaled as
// its field says, rounded once to float; infinity when no float holds it.
//
// How a float field is read from its number:
enum class M3dReading : unsigned char {
    Real,        // the number itself: times, quaternions, factors, ranges
    Hundredths,  // number / 100: lengths at the loads' scale, values in hundredths
    Angle,       // 65536ths of a turn, as degrees: x 0.0054931640625
    TexCoord,    // 255ths: x 0.00392156862745098
    Level,       // a level distance in hundredths, held squared: (x 0.01f)^2
    Light,       // a grey light's level, as a channel: x 1/64
};
// The float nearest the number (Real) or nearest the number / 100
// (Hundredths): the exact quotient, rounded once.
float M3DtokenReal(const char* token);
float M3DtokenHundredths(const char* token);
// Any reading; the same without the quick path for short plain numbers.
float M3DtokenAs(const char* token, M3dReading reading);
float M3DtokenAsInFull(const char* token, M3dReading reading);
// A length in 1/scale units: Hundredths at the loads' scale of 100, else the
// number / scale in double, rounded once.
float M3DtokenLength(const char* token, float scale);
inline float M3DtokenAngle(const char* token) { return M3DtokenAs(token, M3dReading::Angle); }

int M3DtokenInt(const char* token);
unsigned M3DtokenColour(const char* token);

// ---- written forms of floats

// The layouts of the text's float fields: Fixed is "%f", six decimals;
// Whole is "%d", a whole number.
enum class M3dLayout : unsigned char { Fixed, Whole };

// Room for any number the writer writes.
inline constexpr int kM3dLongestNumber = 400;

// The text of a float field: the layout's form wherever it reads back to v
// (Fixed: six decimals, padded with zeros; Whole: a whole number of any
// size), and elsewhere the fewest further decimals that do, the nearest of
// them to v. Fixed fields read back bit for bit, zero's sign included;
// whole fields to the value. A value no number reads back to, NaN or an
// infinity, is written as 0 or as the largest float of its sign, and
// *unheld is set. `out` has kM3dLongestNumber bytes; answers the length.
int M3DformatNumber(char* out, float v, M3dReading reading, M3dLayout layout, bool* unheld);
// The same text, found without the quick forms of the common floats.
int M3DformatNumberInFull(char* out, float v, M3dReading reading, M3dLayout layout, bool* unheld);
// The same for a length written x scale (Hundredths at 100).
int M3DformatLength(char* out, float v, float scale, M3dLayout layout, bool* unheld);

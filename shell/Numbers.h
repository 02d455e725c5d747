// The one rule for the numbers the tools take in their options.
#ifndef D88CUT_SHELL_NUMBERS_H_
#define D88CUT_SHELL_NUMBERS_H_

#include <string>

// How an option writes its number.
enum class NumberForm {
  kDecimal,       // decimal digits only
  kDecimalOrHex,  // decimal digits, or hex digits after "0x" or "0X"
};

// Reads text as a whole number from 0 to most. A number is decimal digits,
// and leading zeros leave it decimal (010 is ten, never eight); hex is taken
// only where form allows it, and only after "0x". Nothing else is part of a
// number: no sign, no blank, no suffix, and an empty text is none. false,
// with value untouched, for anything else or for a number above most
// (however many digits it has).
bool ParseNumber(const std::string& text, int most, NumberForm form,
                 int& value);

// ParseNumber in decimal, for a value that must be one of the allowed ones
// (a drive's 300 or 360 rpm): true when text is a number of that list.
bool ParseChoice(const std::string& text, const int* allowed, int count,
                 int& value);

#endif  // D88CUT_SHELL_NUMBERS_H_

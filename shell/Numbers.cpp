#include "shell/Numbers.h"

bool ParseNumber(const std::string& text, int most, NumberForm form,
                 int& value) {
  std::size_t at = 0;
  int base = 10;
  if (form == NumberForm::kDecimalOrHex && text.size() > 2 && text[0] == '0' &&
      (text[1] == 'x' || text[1] == 'X')) {
    at = 2;
    base = 16;
  }
  if (at == text.size() || most < 0) return false;
  // v never exceeds most before the next digit, so v * 16 + 15 cannot
  // overflow a long long whatever the text's length.
  long long v = 0;
  for (; at < text.size(); ++at) {
    char ch = text[at];
    int digit = ch >= '0' && ch <= '9'   ? ch - '0'
                : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                         : base;
    if (digit >= base) return false;
    v = v * base + digit;
    if (v > most) return false;
  }
  value = static_cast<int>(v);
  return true;
}

bool ParseChoice(const std::string& text, const int* allowed, int count,
                 int& value) {
  int most = 0;
  for (int i = 0; i < count; ++i) most = allowed[i] > most ? allowed[i] : most;
  int v = 0;
  if (!ParseNumber(text, most, NumberForm::kDecimal, v)) return false;
  for (int i = 0; i < count; ++i) {
    if (allowed[i] == v) {
      value = v;
      return true;
    }
  }
  return false;
}

#include "english.h"

#include "bytes.h"

namespace english {

namespace {

constexpr bool isVowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

} // namespace

std::size_t stem(std::string_view word, char *out, Ending &ending) {
  ending = {};
  for (char c : word)
    if (c < 'a' || c > 'z')
      return copy(word, out);
  std::size_t size = copy(word, out);
  const std::size_t verb = word.ends_with("ing") ? 3 : word.ends_with("ed") ? 2 : 0;
  bool vowel = false, plural = false;
  for (std::size_t i = 0; i + verb < size; ++i)
    vowel = vowel || isVowel(word[i]);
  if ((word.ends_with("ies") || word.ends_with("ied")) && size >= 4) {
    // "cries" and "cried" are "cri", "ties" and "tied" "tie".
    size -= size > 4 ? 2 : 1;
    ending.suffixed = true;
    ending.verb = word.back() == 'd';
  } else if (word.ends_with('s') && size > 3 && !word.ends_with("ss") && !word.ends_with("us") &&
             !word.ends_with("is")) {
    --size;
    plural = ending.suffixed = true;
  } else if (verb != 0 && size > verb + 2 && vowel) {
    size -= verb;
    ending.suffixed = ending.verb = true;
    ending.e = eEither;
    const char c = out[size - 1];
    if (c == out[size - 2] && std::string_view("bdgmnprt").find(c) != std::string_view::npos) {
      --size;
      ending.e = 0; // "cutting" is "cut", never "cute"
    }
  }
  if (size > 3 && out[size - 1] == 'e') {
    --size;
    // After s, x, z, ch, sh or o, the e of a plural may be its ending's ("boxes", "tomatoes").
    const char c = out[size - 1];
    ending.e = plural && (c == 's' || c == 'x' || c == 'z' || c == 'o' || c == 'h') ? eEither : 1;
  }
  if (size > 2 && out[size - 1] == 'y' && !isVowel(out[size - 2]))
    out[size - 1] = 'i';
  return size;
}

} // namespace english

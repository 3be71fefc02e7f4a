// How much a text reads like ordinary Chinese of one script: the evidence for telling a Big5
// title from a GBK one, since most byte pairs of either are valid in the other too and only
// the right reading gives common characters.
#pragma once

#include <string_view>

enum class THanziScript { Traditional, Simplified };

// The number of code points of the UTF-8 text that are among the few hundred most frequent
// characters of the script (names, news, song words included).
int CommonHanziCount(std::string_view utf8, THanziScript script);

// A configuration file for the player that names the stand-in's stations, in the player's
// own format: UTF-16LE with byte-order mark, CR LF after every line.
#pragma once

#include <string>

// The file's text, one "\n" per line, in UTF-8.
std::string IniSampleText(const std::string& httpBase);
// UTF-8 text to the file's bytes: BOM FF FE, UTF-16LE, every "\n" written as CR LF.
std::string ToUtf16LeCrLf(const std::string& utf8);
bool WriteIniSample(const std::string& path, const std::string& httpBase, std::string& error);

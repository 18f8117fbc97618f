#pragma once
// Answers to the installer script's questions, from files it names.
#include <string>
#include <vector>

namespace queries {

// The file's first line with its line end when it fits (at most 1023 bytes), or "error".
std::string FirstLine(const std::string& path);

// Looks `key` up (ignoring case) as the first token of a line of the offer file. Fills the
// parameters pushed before the answer ("securesuite": two, "newsearchbar2": one) and
// returns "1" (found), "0" (not found) or "error" (no file).
std::string FindOffer(const std::string& key, const std::string& path, std::vector<std::string>& parameters);

// 0 and the lower-case hexadecimal MD5 digest, or -1 when the file cannot be read.
int ComputeFileMD5(const std::string& path, std::string& digest);

}  // namespace queries

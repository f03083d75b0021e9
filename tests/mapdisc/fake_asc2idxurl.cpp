// Stands in for the IDX/URL converter in tests: called as `fake_asc2idxurl FILE ID`, it
// writes `idx` (the id, its working folder and the number of input lines) and `url` (the
// input bytes unchanged) into its working folder. ARDELON_FAKE_CONVERTER=fail makes it exit
// with 3 and write nothing; =silent makes it exit 0 and write nothing.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fake_asc2idxurl FILE ID\n";
        return 2;
    }
    const char* mode = std::getenv("ARDELON_FAKE_CONVERTER");
    std::string m = mode ? mode : "";
    if (m == "fail")
        return 3;
    if (m == "silent")
        return 0;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
        return 4;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t lines = 0;
    for (char c : data)
        lines += c == '\n';
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd))
        return 5;
    std::ofstream idx("idx", std::ios::binary);
    idx << "id=" << argv[2] << "\ncwd=" << cwd << "\nlines=" << lines << "\n";
    std::ofstream url("url", std::ios::binary);
    url << data;
    return idx && url ? 0 : 6;
}

#pragma once

#include <ctime>
#include <string>

namespace ardelon {

// The moment as the person's clock shows it (the local time zone).
inline std::tm localTime(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local;
}

// "YYYY-MM-DD" of a broken-down time.
inline std::string isoDate(const std::tm& time) {
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &time);
    return date;
}

} // namespace ardelon

#pragma once

namespace ardelon {

// Marks a scope in which the program itself fills controls, so the change signals that
// filling sends are not taken for the person's edits. Nests: the handlers look at the
// counter, which is above zero while any guard lives, whatever way the scope is left.
class FillingGuard {
public:
    explicit FillingGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~FillingGuard() { --m_depth; }
    FillingGuard(const FillingGuard&) = delete;
    FillingGuard& operator=(const FillingGuard&) = delete;

private:
    int& m_depth;
};

} // namespace ardelon

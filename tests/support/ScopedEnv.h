#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets an environment variable for the length of a scope (a null value
// removes it) and restores what it was.
class ScopedEnv
{
public:
    ScopedEnv (const char* n, const char* value) : name (n)
    {
        if (const char* old = std::getenv (n))
            previous = std::string (old);
        if (value != nullptr)
            ::setenv (n, value, 1);
        else
            ::unsetenv (n);
    }

    ~ScopedEnv()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

    ScopedEnv (const ScopedEnv&) = delete;
    ScopedEnv& operator= (const ScopedEnv&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

// support/ExceptionMessage.hpp
//
// Error texts are part of what the program promises, so tests compare them
// whole; this takes the text out of the exception an action throws.
#pragma once

#include <exception>
#include <string>

#include <gtest/gtest.h>

namespace tav::test_support {

//! The message of the exception `action` throws, as type E; fails the test otherwise.
template <class E, class F>
std::string message_of(F&& action) {
    try {
        action();
    } catch (const E& error) {
        return error.what();
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected exception: " << other.what();
        return {};
    }
    ADD_FAILURE() << "no exception";
    return {};
}

}  // namespace tav::test_support

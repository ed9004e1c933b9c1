/*
 * Builds the PIN as text, digit by digit with equal odds, so a draw such as 004217 keeps its
 * leading zeros.
 */
#include <random>

#include "remote/remote.hpp"

namespace kyb_wom::remote {

std::string random_pin() {
    std::random_device source;  // the system's random source
    std::uniform_int_distribution<int> digit(0, 9);
    std::string pin;
    for (int i = 0; i < 6; ++i) pin.push_back(static_cast<char>('0' + digit(source)));
    return pin;
}

}  // namespace kyb_wom::remote

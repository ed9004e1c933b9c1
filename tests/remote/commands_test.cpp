/*
 * Feeds command bodies to parse_cmd and compares a printed form of the outcome with the expected
 * text, so a single table covers accepted and rejected input alike. show turns the optional
 * variant into a string made of the alternative's name and the fields it carries, or "none" when
 * nothing was parsed.
 */
#include <gtest/gtest.h>

#include <limits>

#include "remote/remote.hpp"

namespace kyb_wom::remote {
namespace {

std::string show(const std::optional<RemoteCmd>& cmd) {
    if (!cmd) return "none";
    return std::visit(
        [](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, TxOn>) return "TxOn";
            if constexpr (std::is_same_v<T, TxOff>) return "TxOff";
            if constexpr (std::is_same_v<T, Halt>) return "Halt";
            if constexpr (std::is_same_v<T, Cq>) return "Cq";
            if constexpr (std::is_same_v<T, Sel>) return "Sel " + std::to_string(c.index);
            if constexpr (std::is_same_v<T, Tune>) return "Tune";
            // The cast drops the fraction, so a row with 812.5 expects 812. The brackets make
            // stray spaces around the message show up in the comparison.
            if constexpr (std::is_same_v<T, Reply>) {
                return "Reply " + std::to_string(c.period) + " " + std::to_string(static_cast<int>(c.hz)) + " [" +
                       c.message + "]";
            }
            if constexpr (std::is_same_v<T, LogOpen>) return "LogOpen";
            if constexpr (std::is_same_v<T, LogSave>) {
                std::string s = "LogSave";
                // An id is kept apart from the other fields: it prints first and without brackets,
                // wherever its line stood in the body.
                if (c.id) s += " id=" + *c.id;
                for (const auto& [k, v] : c.fields) s += " " + k + "=[" + v + "]";
                return s;
            }
            if constexpr (std::is_same_v<T, LogCancel>) return c.id ? "LogCancel " + *c.id : "LogCancel";
            if constexpr (std::is_same_v<T, RxGain>) return "RxGain " + std::to_string(c.db);
            if constexpr (std::is_same_v<T, TxLevel>) return "TxLevel " + std::to_string(c.db);
        },
        *cmd);
}

TEST(RemoteCommands, Grammar) {
    // Numbers out of range are treated in two ways: "sel 6" is refused, while gains and levels are
    // clamped, so "rx_gain 45" becomes 30 and "tx_level -50" becomes -40. In log_save an unknown
    // name (foo), a name with a space before the "=" and a line without "=" are dropped without
    // failing the command. Values are trimmed after decoding: "%20a+b%20" becomes " a b " and then
    // "a b".
    const std::pair<const char*, const char*> cases[] = {
        {"tx_on", "TxOn"},
        {"  \n tx_on \r\n", "TxOn"},
        {"tx_off", "TxOff"},
        {"halt now", "Halt"},
        {"cq whatever", "Cq"},
        {"CQ", "none"},
        {"tune", "Tune"},
        {"log_open", "LogOpen"},
        {"sel 5", "Sel 5"},
        {"sel +3", "Sel 3"},
        {"sel  2", "Sel 2"},
        {"sel 6", "none"},
        {"sel -1", "none"},
        {"sel +", "none"},
        {"sel a", "none"},
        {"sel", "none"},
        {"reply 123 1500 CQ K1ABC FN42", "Reply 123 1500 [CQ K1ABC FN42]"},
        {"reply -4 812.5   K1ABC Q1KMN -10", "Reply -4 812 [K1ABC Q1KMN -10]"},
        {"reply 123 1500", "none"},
        {"reply 1.5 1500 CQ X", "none"},
        {"reply  123 1500 CQ", "none"},  // an empty first part
        {"reply 123  1500 CQ", "none"},  // an empty second part
        {"rx_gain 45", "RxGain 30.000000"},
        {"rx_gain -7.3", "RxGain -7.300000"},
        {"rx_gain inf", "none"},
        {"rx_gain nan", "none"},
        {"rx_gain", "none"},
        {"tx_level 3", "TxLevel 0.000000"},
        {"tx_level -50", "TxLevel -40.000000"},
        {"tx_level 0x10", "none"},
        {"log_cancel", "LogCancel"},
        {"log_cancel 1766780000", "LogCancel 1766780000"},
        {"log_save", "LogSave"},
        {"log_save\ncall=K1ABC\r\nfoo=1\ncomment=buon%20segnale", "LogSave call=[K1ABC] comment=[buon segnale]"},
        {"log_save\nid=1766780000\ncall=K1ABC\ncall =X\nname", "LogSave id=1766780000 call=[K1ABC]"},
        {"log_save\n grid = JN45 \ncall=%20a+b%20", "LogSave call=[a b]"},
        {"nonsense", "none"},
        {"", "none"},
    };
    // Streaming the body names the failing row, since all rows share this one line.
    for (const auto& [body, want] : cases) EXPECT_EQ(show(parse_cmd(body)), want) << body;
}

}  // namespace
}  // namespace kyb_wom::remote

// Checks the register tests share: gtest assertions, kept out of the
// fixtures header that programs without gtest include too.
#pragma once

#include <gtest/gtest.h>

#include "app/register/facts.hpp"

namespace regtest {

// Two builds of the accounts' columns and sums, the same to the bit.
inline void expect_same_facts(const reg::AccountFacts& a, const reg::AccountFacts& b) {
    ASSERT_EQ(a.ids, b.ids);
    ASSERT_EQ(a.first_index, b.first_index);
    ASSERT_EQ(a.account_slot, b.account_slot);
    ASSERT_EQ(a.transfer_slot, b.transfer_slot);
    ASSERT_EQ(a.date_key, b.date_key);
    ASSERT_EQ(a.txn_id, b.txn_id);
    ASSERT_EQ(a.amount, b.amount);
    ASSERT_EQ(a.cleared_state, b.cleared_state);
    ASSERT_EQ(a.has_transfer, b.has_transfer);
    ASSERT_EQ(a.balance, b.balance);
    ASSERT_EQ(a.cleared, b.cleared);
    ASSERT_EQ(a.uncleared, b.uncleared);
    ASSERT_EQ(a.net_worth, b.net_worth);
}

}  // namespace regtest

#include "UnreadMail.h"

#include "ScopedWin.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// One account subkey as a mail program might leave it.
struct Account {
    std::wstring name;
    enum { Count, NoCount, EightBytes } kind = Count;
    DWORD count = 0;
};

// The per-user unread-mail key of the test prefix, laid out by the test and
// removed afterwards.
class MailKey : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, unreadMailKey); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, unreadMailKey); }

    static void lay(const std::vector<Account>& accounts) {
        RegDeleteTreeW(HKEY_CURRENT_USER, unreadMailKey);
        Tiravo::UniqueKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, unreadMailKey, 0, nullptr, 0, KEY_WRITE, nullptr, key.put(),
                                  nullptr),
                  ERROR_SUCCESS);
        for (const Account& a : accounts) {
            Tiravo::UniqueKey sub;
            ASSERT_EQ(RegCreateKeyExW(key.get(), a.name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, sub.put(), nullptr),
                      ERROR_SUCCESS);
            // Mail programs leave other values beside the count.
            RegSetValueExW(sub.get(), L"Application", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Mail"), 10);
            if (a.kind == Account::Count)
                RegSetValueExW(sub.get(), L"MessageCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&a.count), 4);
            if (a.kind == Account::EightBytes) {
                uint64_t big = a.count;
                RegSetValueExW(sub.get(), L"MessageCount", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&big), 8);
            }
        }
    }
};

}  // namespace

TEST_F(MailKey, WithoutTheKeyTheCountIsUnknown) { EXPECT_EQ(readUnreadMail(), -1); }

TEST_F(MailKey, SumsTheAccounts) {
    const std::wstring longName(200, L'x');
    struct Case {
        const char* what;
        std::vector<Account> accounts;
        int32_t unread;
    };
    const Case cases[] = {
        {"no accounts", {}, 0},
        {"one", {{L"a@example.com", Account::Count, 5}}, 5},
        {"three and four", {{L"a@example.com", Account::Count, 3}, {L"b@example.com", Account::Count, 4}}, 7},
        // The names come back in order; the long one after the short one.
        {"a long name after a short one", {{L"1", Account::Count, 2}, {L"2" + longName, Account::Count, 5}}, 7},
        {"zero", {{L"a", Account::Count, 0}, {L"b", Account::Count, 0}}, 0},
        {"an account without a count", {{L"a", Account::Count, 5}, {L"b", Account::NoCount}}, -1},
        {"the unreadable one first", {{L"a", Account::NoCount}, {L"b", Account::Count, 5}}, -1},
        {"a count longer than four bytes", {{L"a", Account::Count, 1}, {L"b", Account::EightBytes, 2}}, -1},
    };
    for (const Case& c : cases) {
        lay(c.accounts);
        EXPECT_EQ(readUnreadMail(), c.unread) << c.what;
    }
}

TEST_F(MailKey, ManyAccountsAllCount) {
    std::vector<Account> accounts;
    int32_t total = 0;
    for (DWORD i = 0; i < 40; ++i) {
        accounts.push_back({L"account" + std::wstring(i, L'-') + std::to_wstring(i), Account::Count, i});
        total += static_cast<int32_t>(i);
    }
    lay(accounts);
    EXPECT_EQ(readUnreadMail(), total);
}

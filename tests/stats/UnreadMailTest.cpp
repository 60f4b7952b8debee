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
    enum Kind { Count, NoCount, EightBytes, Raw, Unopenable };
    Account(std::wstring name, Kind kind, DWORD count = 0) : name(std::move(name)), kind(kind), count(count) {}
    std::wstring name;
    Kind kind;
    DWORD count;
    DWORD rawType = REG_NONE;  // Raw: the count as a value of this type and these bytes
    std::string rawBytes;
};

Account raw(const wchar_t* name, DWORD type, std::string bytes) {
    Account a(name, Account::Raw);
    a.rawType = type;
    a.rawBytes = std::move(bytes);
    return a;
}

// Removes the key, first opening again any account a test locked (its owner
// may always change who may open it).
void removeMailKey() {
    Tiravo::UniqueKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, unreadMailKey, 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = 256;
            if (RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            Tiravo::UniqueKey account;
            if (RegOpenKeyExW(key.get(), name, 0, WRITE_DAC, account.put()) != ERROR_SUCCESS) continue;
            SECURITY_DESCRIPTOR open;
            InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
            SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
            RegSetKeySecurity(account.get(), DACL_SECURITY_INFORMATION, &open);
        }
    }
    key.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, unreadMailKey);
}

// The per-user unread-mail key of the test prefix, laid out by the test and
// removed afterwards.
class MailKey : public ::testing::Test {
protected:
    void SetUp() override { removeMailKey(); }
    void TearDown() override { removeMailKey(); }

    static void lay(const std::vector<Account>& accounts) {
        removeMailKey();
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
            if (a.kind == Account::Raw)
                RegSetValueExW(sub.get(), L"MessageCount", 0, a.rawType,
                               reinterpret_cast<const BYTE*>(a.rawBytes.data()), static_cast<DWORD>(a.rawBytes.size()));
            if (a.kind == Account::Unopenable) {
                DWORD five = 5;
                RegSetValueExW(sub.get(), L"MessageCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), 4);
                // A security descriptor with an empty list: nobody may open it.
                SECURITY_DESCRIPTOR sd;
                ACL empty;
                InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
                InitializeAcl(&empty, sizeof empty, ACL_REVISION);
                SetSecurityDescriptorDacl(&sd, TRUE, &empty, FALSE);
                Tiravo::UniqueKey writable;
                ASSERT_EQ(RegOpenKeyExW(key.get(), a.name.c_str(), 0, WRITE_DAC, writable.put()), ERROR_SUCCESS);
                ASSERT_EQ(RegSetKeySecurity(writable.get(), DACL_SECURITY_INFORMATION, &sd), ERROR_SUCCESS);
                Tiravo::UniqueKey probe;
                ASSERT_NE(RegOpenKeyExW(key.get(), a.name.c_str(), 0, KEY_READ, probe.put()), ERROR_SUCCESS);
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
        // Only a 32-bit number is a count.
        {"a count as text", {{L"a", Account::Count, 1}, raw(L"b", REG_SZ, std::string("7\0\0\0", 4))}, -1},
        {"four bytes that are no number", {raw(L"a", REG_BINARY, std::string("\x07\0\0\0", 4))}, -1},
        {"big-endian", {raw(L"a", REG_DWORD_BIG_ENDIAN, std::string("\0\0\0\x07", 4))}, -1},
        {"a number of two bytes", {raw(L"a", REG_DWORD, std::string("\x07\0", 2))}, -1},
        {"an empty number", {raw(L"a", REG_DWORD, "")}, -1},
        // Counts beyond the figure's range show its largest value.
        {"one huge count", {{L"a", Account::Count, 0xFFFFFFFFu}}, INT32_MAX},
        {"two that overflow together",
         {{L"a", Account::Count, 0x80000000u}, {L"b", Account::Count, 0x80000000u}},
         INT32_MAX},
        {"an account that cannot be opened counts 0",
         {{L"a", Account::Count, 3}, {L"b", Account::Unopenable}, {L"c", Account::Count, 4}},
         7},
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

// Semantics of the local store: names, orders, types, buffers, deletes and
// transactions, each checked through the public calls.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry_store.h"
#include "platform/testsupport/test_support.h"

namespace corvane::reg {
namespace {

using corvane::testing::PrivateStore;

// The listing's order is kept, so callers can check order as well as membership.
std::vector<std::string> Names(const std::vector<ValueEntry>& values) {
  std::vector<std::string> names;
  for (const auto& v : values) names.push_back(v.name);
  return names;
}

// An ASSERT_ macro returns without a value, so a helper that returns a RegKey has to use EXPECT_.
// After a failure the test goes on with the key as RegCreateKey left it.
RegKey Create(const RegKey& parent, std::string_view sub) {
  RegKey key;
  EXPECT_EQ(RegCreateKey(parent, sub, key), kSuccess) << sub;
  return key;
}

TEST(RegistryStore, NamesIgnoreAsciiCaseAndKeepTheirFirstSpelling) {
  PrivateStore store;
  RegKey root = LocalMachine();
  RegKey server = Create(root, "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion");
  ASSERT_EQ(SetString(server, "ServerRoot", "/srv/www"), kSuccess);

  RegKey again;
  // Each part of the path differs in case from the name it was created under, so folding only the
  // last part would not be enough.
  ASSERT_EQ(RegOpenKey(root, "software\\TOBRIN\\webserver\\currentversion", Access::Read, again), kSuccess);
  std::string text;
  EXPECT_EQ(QueryString(again, "SERVERROOT", text), kSuccess);
  EXPECT_EQ(text, "/srv/www");

  // Re-setting under another spelling changes the data, not the name.
  ASSERT_EQ(SetString(server, "serverroot", "/var/www"), kSuccess);
  // A single entry shows that the second spelling replaced the data instead of adding a value
  // beside the first.
  std::vector<ValueEntry> values;
  ASSERT_EQ(ListValues(server, values), kSuccess);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "ServerRoot");
  EXPECT_EQ(values[0].text(), "/var/www");

  // Starts as true so that a call that never sets the flag is caught too.
  bool created = true;
  RegKey same;
  ASSERT_EQ(RegCreateKey(root, "Software\\tobrin", same, &created), kSuccess);
  EXPECT_FALSE(created);
  // The create call above named the key "Software"; the root must still hold one key, under the
  // spelling it was first given.
  std::vector<std::string> subkeys;
  ASSERT_EQ(ListSubkeys(root, subkeys), kSuccess);
  EXPECT_EQ(subkeys, std::vector<std::string>{"SOFTWARE"});
}

TEST(RegistryStore, ValuesEnumerateInCreationOrderSubkeysByFoldedName) {
  PrivateStore store;
  RegKey key = Create(LocalMachine(), "Order");
  // A slash is an ordinary character in a name, so "/" is a value like the others.
  for (const char* name : {"zeta", "Alpha", "/", "mid"}) ASSERT_EQ(SetString(key, name, name), kSuccess);
  ASSERT_EQ(SetString(key, "ALPHA", "again"), kSuccess);  // keeps its place
  // The order goes from zeta, Alpha, /, mid to zeta, Alpha, mid, and setting "/" again puts it at
  // the end. A store that kept the old slot would list it third.
  ASSERT_EQ(RegDeleteValue(key, "/"), kSuccess);
  ASSERT_EQ(SetString(key, "/", "back"), kSuccess);  // a new value goes last
  std::vector<ValueEntry> values;
  ASSERT_EQ(ListValues(key, values), kSuccess);
  EXPECT_EQ(Names(values), (std::vector<std::string>{"zeta", "Alpha", "mid", "/"}));

  // Created out of order, so a listing by creation cannot pass for a sorted one.
  for (const char* name : {"b", "_under", "C", "a", "/private", "Zed"}) Create(key, name);
  std::vector<std::string> subkeys;
  ASSERT_EQ(ListSubkeys(key, subkeys), kSuccess);
  // The place of "_under" shows which way names are folded: '_' is 0x5F, after 'Z' (0x5A) but
  // before 'a' (0x61). It comes last only when letters compare as upper case. '/' (0x2F) sorts
  // before the letters either way.
  EXPECT_EQ(subkeys, (std::vector<std::string>{"/private", "a", "b", "C", "Zed", "_under"}));
}

TEST(RegistryStore, TypedValuesRoundTripTheirBytes) {
  PrivateStore store;
  RegKey key = Create(LocalMachine(), "Types");
  struct Case {
    const char* name;
    uint32_t type;
    // A std::string because the bytes hold NULs; the cases give explicit lengths, since
    // construction from a plain literal would stop at the first one.
    std::string bytes;
  };
  // The lengths count the terminators: "one\0two\0\0" is 3+1+3+1+1 = 9 bytes. The cases also cover
  // the empty name, a value with no bytes, and a type number without a named constant, which must
  // come back unchanged.
  const std::vector<Case> cases = {
      {"", REG_SZ, std::string("default\0", 8)},
      {"Expand", REG_EXPAND_SZ, std::string("%ROOT%\\x\0", 9)},
      {"Binary", REG_BINARY, std::string("\0\x01\xff\0\x7f", 5)},
      {"Dword", REG_DWORD, std::string("\x2a\0\0\0", 4)},
      {"Multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
      {"Empty", REG_NONE, std::string()},
      {"Odd type", 0x12345, std::string("\0\0", 2)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RegSetValue(key, c.name, c.type, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                          static_cast<uint32_t>(c.bytes.size())),
              kSuccess)
        << c.name;
  }
  RegKey reader;
  ASSERT_EQ(RegOpenKey(LocalMachine(), "types", Access::Read, reader), kSuccess);
  for (const Case& c : cases) {
    // No case uses type 99, so a query that leaves the type unset fails the comparison.
    uint32_t type = 99;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(QueryValueBytes(reader, c.name, type, bytes), kSuccess) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.name;
  }
  uint32_t dword = 0;
  EXPECT_EQ(QueryDword(reader, "Dword", dword), kSuccess);
  // The stored bytes are 2a 00 00 00 with the lowest first, so the number is 0x2a = 42.
  EXPECT_EQ(dword, 42u);
  // REG_BINARY is accepted as a number when it has four bytes, as the next test shows; here the
  // fifth byte is what is refused.
  EXPECT_EQ(QueryDword(reader, "Binary", dword), kMoreData);
  // Its nine bytes are too many as well, yet the answer is about the type, so the type is judged
  // before the size.
  EXPECT_EQ(QueryDword(reader, "Multi", dword), kUnsupportedType);
  // Filled beforehand to show that a failed query empties the text instead of leaving the caller
  // an old one.
  std::string text = "stale";
  EXPECT_EQ(QueryString(reader, "Binary", text), kUnsupportedType);
  EXPECT_EQ(text, "");
  EXPECT_EQ(QueryString(reader, "", text), kSuccess);
  // Eight bytes were stored and seven characters come back: the final NUL is not part of the text.
  EXPECT_EQ(text, "default");
}

TEST(RegistryStore, FourBytesOfBinaryReadAsANumber) {
  PrivateStore store;
  RegKey key = Create(LocalMachine(), "Rev");
  const uint32_t rev = 7;
  // The bytes go in as the machine holds them in memory, and QueryDword must put them together in
  // the same order to give 7 again.
  ASSERT_EQ(RegSetValue(key, "RevNumber", REG_BINARY, reinterpret_cast<const uint8_t*>(&rev), 4), kSuccess);
  uint32_t out = 0;
  EXPECT_EQ(QueryDword(key, "RevNumber", out), kSuccess);
  EXPECT_EQ(out, 7u);
}

TEST(RegistryStore, SmallBuffersAnswerMoreDataWithTheNeededSize) {
  PrivateStore store;
  RegKey key = Create(LocalMachine(), "Sizes");
  ASSERT_EQ(SetString(key, "Name", "0123456789"), kSuccess);  // 11 bytes with the NUL

  uint32_t type = 0, size = 0;
  // Without a buffer the call is a question about the size and succeeds; kMoreData is kept for a
  // buffer that is too small.
  EXPECT_EQ(RegQueryValue(key, "Name", &type, nullptr, &size), kSuccess);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 11u);

  uint8_t buf[16] = {};
  // One byte short of the 11 needed. The size is both input and output, so it has to be set again
  // before each call that passes a buffer.
  size = 10;
  EXPECT_EQ(RegQueryValue(key, "Name", &type, buf, &size), kMoreData);
  EXPECT_EQ(size, 11u);
  // The text starts with the character '0', which is 0x30, so a zero byte here can only be the
  // buffer's own initial content.
  EXPECT_EQ(buf[0], 0) << "nothing is copied on kMoreData";
  size = sizeof(buf);
  EXPECT_EQ(RegQueryValue(key, "Name", &type, buf, &size), kSuccess);
  EXPECT_EQ(size, 11u);
  EXPECT_STREQ(reinterpret_cast<const char*>(buf), "0123456789");

  // Buffers of the tools: a text as long as the buffer, NUL included, fits.
  std::string text;
  EXPECT_EQ(QueryString(key, "Name", text, 11), kSuccess);
  EXPECT_EQ(text, "0123456789");
  EXPECT_EQ(QueryString(key, "Name", text, 10), kMoreData);
  EXPECT_EQ(text, "");
  // These two lie on either side of the default limit, which counts the NUL: 259 + 1 = 260 bytes
  // fit, 260 + 1 = 261 do not. Passing a larger limit reads the second one whole.
  ASSERT_EQ(SetString(key, "Long", std::string(259, 'x')), kSuccess);
  ASSERT_EQ(SetString(key, "TooLong", std::string(260, 'x')), kSuccess);
  EXPECT_EQ(QueryString(key, "Long", text), kSuccess);
  EXPECT_EQ(QueryString(key, "TooLong", text), kMoreData);
  EXPECT_EQ(QueryString(key, "TooLong", text, 1024), kSuccess);
  EXPECT_EQ(text.size(), 260u);

  char name[5];
  // A capacity counts the NUL but a returned length does not. "Name" needs 5, so 4 is refused and
  // 5 is reported as the need; once it fits, the length comes back as 4.
  uint32_t nameLen = 4;
  size = sizeof(buf);
  EXPECT_EQ(RegEnumValue(key, 0, name, &nameLen, &type, buf, &size), kMoreData);
  EXPECT_EQ(nameLen, 5u);
  nameLen = 5;
  size = sizeof(buf);
  EXPECT_EQ(RegEnumValue(key, 0, name, &nameLen, &type, buf, &size), kSuccess);
  EXPECT_EQ(nameLen, 4u);
  EXPECT_STREQ(name, "Name");
  EXPECT_EQ(size, 11u);
  // With no name buffer the call only measures, and then reports the length without the NUL even
  // though nothing was copied.
  nameLen = 0;
  EXPECT_EQ(RegEnumValue(key, 0, nullptr, &nameLen, nullptr, nullptr, &size), kSuccess);
  EXPECT_EQ(nameLen, 4u);
  nameLen = sizeof(name);
  // Now the name fits and the data is one byte short: either buffer alone is enough to give
  // kMoreData.
  size = 10;
  EXPECT_EQ(RegEnumValue(key, 0, name, &nameLen, &type, buf, &size), kMoreData);
  EXPECT_EQ(size, 11u);
  // The key holds Name, Long and TooLong at indexes 0 to 2, so 3 is the first index past the end.
  EXPECT_EQ(RegEnumValue(key, 3, name, &nameLen, &type, buf, &size), kNoMoreItems);

  Create(key, "Subkey");
  // Key names follow the same rule as value names: "Subkey" needs 6 + 1 = 7, so six bytes are
  // refused with 7 as the need, and seven succeed with a length of 6.
  char small[6];
  nameLen = sizeof(small);
  EXPECT_EQ(RegEnumKey(key, 0, small, &nameLen), kMoreData);
  EXPECT_EQ(nameLen, 7u);
  char fits[7];
  nameLen = sizeof(fits);
  EXPECT_EQ(RegEnumKey(key, 0, fits, &nameLen), kSuccess);
  EXPECT_STREQ(fits, "Subkey");
  EXPECT_EQ(nameLen, 6u);
  EXPECT_EQ(RegEnumKey(key, 1, fits, &nameLen), kNoMoreItems);
}

TEST(RegistryStore, PathsAndMissingThings) {
  PrivateStore store;
  RegKey root = LocalMachine();
  RegKey key;
  struct Case {
    const char* path;
    // The status that opening the path must give.
    uint32_t open;
  };
  // Creates the missing keys along the way. Only the backslash separates parts, so "/private" is
  // one name.
  Create(root, "Access\\Basic\\/private");
  // An empty part at the start, in the middle or at the end makes the path malformed, which is a
  // different answer from a well-formed path that leads nowhere. "Access/Basic" is the latter: one
  // name, which no key has.
  for (const Case& c : std::vector<Case>{{"Access\\Basic\\/private", kSuccess},
                                         {"access\\basic", kSuccess},
                                         {"Access\\Basic\\/public", kFileNotFound},
                                         {"Access\\\\Basic", kInvalidParameter},
                                         {"\\Access", kInvalidParameter},
                                         {"Access\\", kInvalidParameter},
                                         {"Access/Basic", kFileNotFound}}) {
    EXPECT_EQ(RegOpenKey(root, c.path, Access::Read, key), c.open) << c.path;
  }
  RegKey created;
  // The whole path has to be checked before its first part is made, or a key "a" would be left
  // behind and show up in the listing below.
  EXPECT_EQ(RegCreateKey(root, "a\\\\b", created), kInvalidParameter);
  std::vector<std::string> subkeys;
  ASSERT_EQ(ListSubkeys(root, subkeys), kSuccess);
  EXPECT_EQ(subkeys, std::vector<std::string>{"Access"}) << "a refused path creates nothing";

  ASSERT_EQ(RegOpenKey(root, "Access\\Basic\\/private", Access::Read, key), kSuccess);
  EXPECT_EQ(key.path(), "Access\\Basic\\/private");
  RegKey same;
  // An empty path opens the key itself, giving a second handle on the same path.
  ASSERT_EQ(RegOpenKey(key, "", Access::Read, same), kSuccess);
  EXPECT_EQ(same.path(), key.path());

  uint32_t type = 0, size = 0;
  EXPECT_EQ(RegQueryValue(key, "nothing", &type, nullptr, &size), kFileNotFound);
  EXPECT_EQ(RegDeleteValue(Create(root, "Access"), "nothing"), kFileNotFound);
  // A default-constructed handle stands for no key, and calls on it say so instead of reporting a
  // missing value.
  RegKey closed;
  EXPECT_EQ(RegQueryValue(closed, "x", &type, nullptr, &size), kInvalidHandle);
  EXPECT_EQ(SetString(closed, "x", "y"), kInvalidHandle);
}

TEST(RegistryStore, BadValueArgumentsAreRefusedAndStoreNothing) {
  PrivateStore store;
  RegKey key = Create(LocalMachine(), "Args");
  // One byte over the limit.
  std::vector<uint8_t> huge(kMaxValueBytes + 1, 'x');
  EXPECT_EQ(RegSetValue(key, "huge", REG_BINARY, huge.data(), static_cast<uint32_t>(huge.size())), kInvalidParameter);
  // A null pointer is refused because the length says there are four bytes to read.
  EXPECT_EQ(RegSetValue(key, "null", REG_BINARY, nullptr, 4), kInvalidParameter);
  uint8_t buf[4];
  // The same call is made before and after "x" exists. The first answer is kFileNotFound, so the
  // value is looked up before the missing size is noticed.
  EXPECT_EQ(RegQueryValue(key, "x", nullptr, buf, nullptr), kFileNotFound);
  ASSERT_EQ(SetDword(key, "x", 1), kSuccess);
  EXPECT_EQ(RegQueryValue(key, "x", nullptr, buf, nullptr), kInvalidParameter) << "a buffer needs its size";
  std::vector<ValueEntry> values;
  ASSERT_EQ(ListValues(key, values), kSuccess);
  EXPECT_EQ(Names(values), std::vector<std::string>{"x"});
}

TEST(RegistryStore, DeletingKeys) {
  PrivateStore store;
  RegKey root = LocalMachine();
  RegKey parent = Create(root, "Parent");
  RegKey child = Create(parent, "Child");
  ASSERT_EQ(SetString(child, "v", "1"), kSuccess);

  // There is no recursive delete: subkeys have to go first, one by one. Values do not hold a key
  // back, as the child below is deleted with "v" still in it.
  EXPECT_EQ(RegDeleteKey(root, "Parent"), kAccessDenied) << "a key with subkeys stays";
  EXPECT_EQ(RegDeleteKey(root, "Parent\\Nothing"), kFileNotFound);
  ASSERT_EQ(RegDeleteKey(root, "parent\\child"), kSuccess);

  // The handle outlives its key, and says so.
  std::string text;
  EXPECT_EQ(QueryString(child, "v", text), kKeyDeleted);
  EXPECT_EQ(SetString(child, "v", "2"), kKeyDeleted);
  RegKey below;
  EXPECT_EQ(RegCreateKey(child, "Below", below), kKeyDeleted);
  // A null buffer with length 0 would otherwise be a plain size question; the deleted key is
  // reported first.
  uint32_t len = 0;
  EXPECT_EQ(RegEnumKey(child, 0, nullptr, &len), kKeyDeleted);
  EXPECT_EQ(RegEnumValue(child, 0, nullptr, &len, nullptr, nullptr, nullptr), kKeyDeleted);

  // A new key of the same name is another key; its values do not come back.
  RegKey again = Create(parent, "Child");
  // The new key answers for itself: it exists but has no such value, hence kFileNotFound and not
  // kKeyDeleted.
  EXPECT_EQ(QueryString(again, "v", text), kFileNotFound);
  // The old handle does not attach itself to the new key, although both have the same path. A
  // handle that looked its key up by path on each call would fail here.
  EXPECT_EQ(QueryString(child, "v", text), kKeyDeleted);
  EXPECT_EQ(RegDeleteKey(root, "Parent\\Child"), kSuccess);
  EXPECT_EQ(RegDeleteKey(root, "Parent"), kSuccess);
  // An empty path means the handle's own key, which here is the root.
  EXPECT_EQ(RegDeleteKey(root, ""), kAccessDenied) << "the root stays";
}

TEST(RegistryStore, ReadOnlyHandlesRefuseWrites) {
  PrivateStore store;
  RegKey root = LocalMachine();
  ASSERT_EQ(root.access(), Access::Full);
  Create(root, "Key\\Sub");
  RegKey ro;
  ASSERT_EQ(RegOpenKey(root, "Key", Access::Read, ro), kSuccess);
  RegKey out;
  // Each of these calls fails on the handle's access alone. The value "v" does not exist, so
  // kAccessDenied from RegDeleteValue also shows that access is checked before the lookup.
  EXPECT_EQ(SetString(ro, "v", "x"), kAccessDenied);
  EXPECT_EQ(SetDword(ro, "v", 1), kAccessDenied);
  EXPECT_EQ(RegDeleteValue(ro, "v"), kAccessDenied);
  EXPECT_EQ(RegDeleteKey(ro, "Sub"), kAccessDenied);
  EXPECT_EQ(RegCreateKey(ro, "New", out), kAccessDenied);
  // The store itself is writable, so a full handle may still be opened from it.
  EXPECT_EQ(RegOpenKey(ro, "Sub", Access::Full, out), kSuccess);
  EXPECT_EQ(SetDword(out, "v", 1), kSuccess);
}

TEST(RegistryStore, MissingStoreReadsEmptyAndIsCreatedByTheFirstWrite) {
  PrivateStore store;
  RegKey root = LocalMachine();
  EXPECT_EQ(root.access(), Access::Full) << "its folder can be made";
  RegKey key;
  EXPECT_EQ(RegOpenKey(root, "SOFTWARE", Access::Read, key), kFileNotFound);
  // Both lists start with an entry in them, to show that a successful but empty listing clears
  // what the caller passed in.
  std::vector<std::string> subkeys{"stale"};
  EXPECT_EQ(ListSubkeys(root, subkeys), kSuccess);
  EXPECT_TRUE(subkeys.empty());
  std::vector<ValueEntry> values(1);
  EXPECT_EQ(ListValues(root, values), kSuccess);
  EXPECT_TRUE(values.empty());
  std::string text;
  EXPECT_EQ(QueryString(root, "x", text), kFileNotFound);
  // Even the folder must still be absent, not just the file.
  EXPECT_FALSE(std::filesystem::exists(store.file().parent_path())) << "reading created the store";

  // The root handle was opened before there was a file, and it is used again here: it must find
  // the store that the write creates.
  ASSERT_EQ(SetString(Create(root, "SOFTWARE"), "v", "1"), kSuccess);
  EXPECT_TRUE(std::filesystem::exists(store.file()));
  EXPECT_EQ(RegOpenKey(root, "software", Access::Read, key), kSuccess);
  EXPECT_EQ(QueryString(key, "v", text), kSuccess);
  EXPECT_EQ(text, "1");
}

TEST(RegistryStore, GarbageFileIsAnIoFailureNotAnEmptyStore) {
  corvane::testing::TempDir dir;
  auto path = dir.Write("registry.db", std::string(4096, 'x'));
  RegKey root = OpenStoreFile(path.string());
  RegKey key;
  // OpenStoreFile returns a key and no status, so an unreadable file first shows in the calls made
  // on that key. kFileNotFound here would make a damaged store look like an empty one.
  EXPECT_EQ(RegOpenKey(root, "SOFTWARE", Access::Read, key), kRegistryIoFailed);
  EXPECT_EQ(SetString(root, "v", "x"), kRegistryIoFailed);
  EXPECT_EQ(corvane::testing::ReadFile(path), std::string(4096, 'x')) << "the file is left as it was";
}

TEST(RegistryStore, TransactionsLandWholeOrNotAtAll) {
  PrivateStore store;
  RegKey root = LocalMachine();
  RegKey key = Create(root, "Import");
  ASSERT_EQ(SetString(key, "kept", "old"), kSuccess);

  // The function's return value decides: kSuccess keeps the changes, anything else undoes them,
  // and WithTransaction hands the same status back.
  uint32_t st = WithTransaction(root, [&] {
    EXPECT_EQ(SetString(key, "kept", "new"), kSuccess);
    EXPECT_EQ(SetString(Create(key, "Sub"), "a", "1"), kSuccess);
    return kFileNotFound;  // the import fails half way
  });
  EXPECT_EQ(st, kFileNotFound);
  std::string text;
  EXPECT_EQ(QueryString(key, "kept", text), kSuccess);
  EXPECT_EQ(text, "old");
  // The subkey made inside must be gone too, so undoing covers new keys as well as changed values.
  RegKey sub;
  EXPECT_EQ(RegOpenKey(key, "Sub", Access::Read, sub), kFileNotFound);

  // Any key of the store can carry the transaction, not only the root.
  st = WithTransaction(key, [&] {
    EXPECT_EQ(SetString(key, "kept", "new"), kSuccess);
    // An inner failing transaction undoes only its own part.
    EXPECT_EQ(WithTransaction(key,
                              [&] {
                                SetString(key, "inner", "x");
                                return kAccessDenied;
                              }),
              kAccessDenied);
    // A nested transaction that succeeds becomes part of the outer one, whose result it also
    // supplies here.
    return WithTransaction(key, [&] { return SetString(key, "nested", "y"); });
  });
  EXPECT_EQ(st, kSuccess);
  std::vector<ValueEntry> values;
  ASSERT_EQ(ListValues(key, values), kSuccess);
  // "inner" was undone while the change made before it in the same outer transaction stayed;
  // "kept" also holds its first place after being overwritten.
  EXPECT_EQ(Names(values), (std::vector<std::string>{"kept", "nested"}));
  EXPECT_EQ(values[0].text(), "new");
}

// A value looked up by its name, and the values visited one by one, answer
// what reading the whole listing answers.
TEST(RegistryStore, DirectLookupsAgreeWithTheListing) {
  PrivateStore store;
  RegKey root = LocalMachine();
  RegKey key = Create(root, "Wide");
  // The names run from "Value 0" to "Value 299", so the lookups below hit both ends and "Value
  // 300" is the first one missing.
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(SetDword(key, "Value " + std::to_string(i), static_cast<uint32_t>(i)), kSuccess);
  ASSERT_EQ(SetString(key, "", "default"), kSuccess);
  ASSERT_EQ(SetString(key, "Mixed Case", "m"), kSuccess);
  Store& raw = *KeyAccess::store(key);
  for (std::string name : {"value 0", "VALUE 299", "mixed case", "", "Value 300", "absent"}) {
    ValueEntry fast, listed;
    const uint32_t fastSt = FindValue(key, name, fast);
    // The qualified name calls Store's own FindValue even where the object's class overrides it,
    // so the two ways can be compared on the same key.
    const uint32_t listedSt = raw.Store::FindValue(KeyAccess::id(key), name, listed);
    // Misses are compared as well: both ways must give the same status and leave the entry with
    // the same content.
    EXPECT_EQ(fastSt, listedSt) << name;
    EXPECT_EQ(fast.name, listed.name) << name;
    EXPECT_EQ(fast.type, listed.type) << name;
    EXPECT_EQ(fast.data, listed.data) << name;
  }
  ValueEntry found;
  ASSERT_EQ(FindValue(key, "mixed CASE", found), kSuccess);
  EXPECT_EQ(found.name, "Mixed Case");  // the stored spelling

  std::vector<ValueEntry> listing, visited, stopped;
  ASSERT_EQ(ListValues(key, listing), kSuccess);
  ASSERT_EQ(VisitValues(key,
                        [&](const ValueEntry& v) {
                          visited.push_back(v);
                          return true;
                        }),
            kSuccess);
  ASSERT_EQ(VisitValues(key,
                        [&](const ValueEntry& v) {
                          // The third entry makes the size 3, so 3 < 3 is false and the visit ends
                          // there. Stopping early still counts as success.
                          stopped.push_back(v);
                          return stopped.size() < 3;
                        }),
            kSuccess);
  EXPECT_EQ(Names(visited), Names(listing));
  EXPECT_EQ(stopped.size(), 3u);

  // A deleted key answers as the listing does.
  ASSERT_EQ(RegDeleteKey(root, "Wide"), kSuccess);
  EXPECT_EQ(FindValue(key, "value 0", found), kKeyDeleted);
  EXPECT_EQ(VisitValues(key, [](const ValueEntry&) { return true; }), kKeyDeleted);
}

TEST(RegistryStore, DefaultStorePathFollowsTheSettings) {
  // Stays set for the whole test, so each step below shows which setting wins over it.
  corvane::testing::ScopedEnv home("HOME", "/home/web");
  {
    // This setting names the file itself and is used as it stands, with nothing appended.
    corvane::testing::ScopedEnv reg("CORVANE_REGISTRY", "/etc/corvane.db");
    EXPECT_EQ(DefaultStorePath(), "/etc/corvane.db");
  }
  // The guard in the block above has ended by now, so two guards never hold the same variable at
  // once.
  corvane::testing::ScopedEnv reg("CORVANE_REGISTRY", std::nullopt);
  {
    // This one names a folder, below which the store adds its own folder and file name.
    corvane::testing::ScopedEnv xdg("XDG_DATA_HOME", "/data");
    EXPECT_EQ(DefaultStorePath(), "/data/corvane/registry.db");
  }
  corvane::testing::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  // With neither setting present the path falls back to .local/share under HOME.
  EXPECT_EQ(DefaultStorePath(), "/home/web/.local/share/corvane/registry.db");
}

}  // namespace
}  // namespace corvane::reg

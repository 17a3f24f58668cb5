#include "tests/windows/access_list.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace windows_test {

std::string userAccount() {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  std::vector<unsigned char> user(256);
  DWORD size = 0;
  EXPECT_TRUE(
      ::GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size));
  ::CloseHandle(token);
  char* text = nullptr;
  EXPECT_TRUE(
      ::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text));
  std::string account = text != nullptr ? text : "";
  ::LocalFree(text);
  return account;
}

void setAccessList(const std::string& path, const std::string& text) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(text.c_str(), SDDL_REVISION_1,
                                                                     &descriptor, nullptr))
      << text;
  EXPECT_TRUE(::SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor)) << path;
  ::LocalFree(descriptor);
}

DWORD rightsOf(const std::string& path, const std::string& account) {
  PSID wanted = nullptr;
  if (!::ConvertStringSidToSidA(account.c_str(), &wanted))
    return 0;
  std::unique_ptr<void, HLOCAL (*)(HLOCAL)> freeWanted(wanted, &::LocalFree);
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
    return 0;
  std::unique_ptr<void, HLOCAL (*)(HLOCAL)> freeDescriptor(descriptor, &::LocalFree);
  if (list == nullptr)
    return FILE_ALL_ACCESS;
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                             FILE_ALL_ACCESS};
  DWORD rights = 0;
  for (DWORD i = 0; i < list->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* entry = nullptr;
    if (::GetAce(list, i, reinterpret_cast<void**>(&entry)) &&
        entry->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && ::EqualSid(&entry->SidStart, wanted)) {
      DWORD mask = entry->Mask;
      ::MapGenericMask(&mask, &mapping);
      rights |= mask;
    }
  }
  return rights;
}

} // namespace windows_test

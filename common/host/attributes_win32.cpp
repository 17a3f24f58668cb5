// File attributes for Windows hosts. Only Win32 code lives here: the
// attributes that a program may set (read-only, hidden, system, archive,
// not indexed) and the security descriptor, its owner, group and access
// list.

#include "common/host/attributes.h"

#include "common/host/system_win32.h"

#include <windows.h>

#include <aclapi.h>

#include <cstring>
#include <memory>
#include <vector>

namespace host {

namespace {

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Runs `change` on `handle`, and where the handle lacks the right for it,
// on a second handle of the same file that asks for `rights`. The Win32
// error code, or 0.
template <typename Change> DWORD withRights(NativeHandle handle, DWORD rights, Change change) {
  DWORD error = change(handle);
  if (error != ERROR_ACCESS_DENIED)
    return error;
  HANDLE again = ::ReOpenFile(handle, rights, kShareAll, 0);
  if (again == INVALID_HANDLE_VALUE)
    return error;
  error = change(again);
  ::CloseHandle(again);
  return error;
}

// The security descriptor of a file, freed with this object.
struct Security {
  PSID owner = nullptr;
  PSID group = nullptr;
  PACL list = nullptr;
  std::unique_ptr<void, HLOCAL (*)(HLOCAL)> descriptor{nullptr, &::LocalFree};
  bool isProtected = false;
};

DWORD securityOf(NativeHandle handle, SECURITY_INFORMATION which, Security& security) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = ::GetSecurityInfo(handle, SE_FILE_OBJECT, which, &security.owner, &security.group,
                                  &security.list, nullptr, &descriptor);
  if (error != ERROR_SUCCESS)
    return error;
  security.descriptor.reset(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (::GetSecurityDescriptorControl(descriptor, &control, &revision))
    security.isProtected = (control & SE_DACL_PROTECTED) != 0;
  return ERROR_SUCCESS;
}

// A file system without security descriptors has none to give or keep.
bool hasNoSecurity(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

HostError setSecurity(NativeHandle to, SECURITY_INFORMATION which, PSID owner, PSID group,
                      PACL list) {
  DWORD error = withRights(to, READ_CONTROL | WRITE_DAC | WRITE_OWNER, [&](HANDLE handle) {
    return ::SetSecurityInfo(handle, SE_FILE_OBJECT, which, owner, group, list, nullptr);
  });
  if (error == ERROR_SUCCESS)
    return HostError::None;
  return HostError::AttributesNotKept;
}

// The access list of `model` as a list of entries of its own, protected
// from what the folder hands down: a copy that gives exactly what the
// model gives, wherever the file lies.
HostError copyAccessList(NativeHandle model, NativeHandle to) {
  Security source;
  if (DWORD error = securityOf(model, DACL_SECURITY_INFORMATION, source); error != ERROR_SUCCESS)
    return hasNoSecurity(error) ? HostError::None : fromWin32(error);
  std::unique_ptr<unsigned char[]> copy;
  PACL list = nullptr;
  if (source.list != nullptr) {
    copy = std::make_unique<unsigned char[]>(source.list->AclSize);
    std::memcpy(copy.get(), source.list, source.list->AclSize);
    list = reinterpret_cast<PACL>(copy.get());
    for (DWORD i = 0; i < list->AceCount; ++i) {
      void* entry = nullptr;
      if (::GetAce(list, i, &entry))
        static_cast<ACE_HEADER*>(entry)->AceFlags &= static_cast<BYTE>(~INHERITED_ACE);
    }
  }
  return setSecurity(to, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                     nullptr, list);
}

} // namespace

HostError keepAttributes(NativeHandle from, NativeHandle to) {
  Security source;
  DWORD error = securityOf(
      from, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
      source);
  if (error != ERROR_SUCCESS && !hasNoSecurity(error))
    return fromWin32(error);
  if (error == ERROR_SUCCESS) {
    Security target;
    if (DWORD looked =
            securityOf(to, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, target);
        looked != ERROR_SUCCESS)
      return hasNoSecurity(looked) ? HostError::AttributesNotKept : fromWin32(looked);
    // The list as the original has it: its own entries, and those that the
    // folder hands down unless it is protected from them. Owner and group
    // only where they differ: giving a file away takes a privilege.
    SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION | (source.isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                        : UNPROTECTED_DACL_SECURITY_INFORMATION);
    bool ownerDiffers = source.owner && target.owner && !::EqualSid(source.owner, target.owner);
    bool groupDiffers = source.group && target.group && !::EqualSid(source.group, target.group);
    if (ownerDiffers)
      which |= OWNER_SECURITY_INFORMATION;
    if (groupDiffers)
      which |= GROUP_SECURITY_INFORMATION;
    if (HostError set = setSecurity(to, which, ownerDiffers ? source.owner : nullptr,
                                    groupDiffers ? source.group : nullptr, source.list);
        set != HostError::None)
      return set;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(from, &info))
    return fromLastError();
  FILE_BASIC_INFO basic{}; // times of 0 stay as they are
  basic.FileAttributes = info.dwFileAttributes & kKeptAttributes;
  if (basic.FileAttributes == 0)
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  DWORD set = withRights(to, FILE_WRITE_ATTRIBUTES, [&](HANDLE handle) {
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)
               ? ERROR_SUCCESS
               : ::GetLastError();
  });
  return set == ERROR_SUCCESS ? HostError::None : HostError::AttributesNotKept;
}

HostError shareAccess(NativeHandle model, NativeHandle to) {
  return copyAccessList(model, to);
}

HostError limitAccess(NativeHandle model, NativeHandle to) {
  // Access lists have no meet that a program could compute for every
  // user: the file takes the model's list, and so gives no one more than
  // the model gives.
  return copyAccessList(model, to);
}

HostError giveNewFileAccess(NativeHandle to) {
  // An empty list of its own, open to what the folder hands down: the
  // access of a file created there now.
  ACL empty{};
  if (!::InitializeAcl(&empty, sizeof empty, ACL_REVISION))
    return fromLastError();
  return setSecurity(to, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                     nullptr, &empty);
}

HostError giveWorkFileAccess(NativeHandle model, NativeHandle to) {
  // The handles of the run that writes the file were opened before its
  // list was set, with the rights they asked for.
  return shareAccess(model, to);
}

HostError giveTrustedFileAccess(NativeHandle to) {
  return giveNewFileAccess(to);
}

namespace {

// The token's user, and the owner that it gives the objects it makes (for
// a member of the administrators, that group).
std::vector<unsigned char> tokenPart(TOKEN_INFORMATION_CLASS which) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    return {};
  DWORD size = 0;
  static_cast<void>(::GetTokenInformation(token, which, nullptr, 0, &size));
  std::vector<unsigned char> part(size);
  if (size == 0 || !::GetTokenInformation(token, which, part.data(), size, &size))
    part.clear();
  ::CloseHandle(token);
  return part;
}

bool isUserOrOwner(PSID sid) {
  std::vector<unsigned char> user = tokenPart(TokenUser);
  std::vector<unsigned char> owner = tokenPart(TokenOwner);
  return (!user.empty() && ::EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid)) ||
         (!owner.empty() && ::EqualSid(sid, reinterpret_cast<TOKEN_OWNER*>(owner.data())->Owner));
}

} // namespace

bool isOwnFile(NativeHandle handle) {
  Security security;
  return securityOf(handle, OWNER_SECURITY_INFORMATION, security) == ERROR_SUCCESS &&
         security.owner && isUserOrOwner(security.owner);
}

HostError othersMayWrite(NativeHandle, bool& may) {
  // A work file here takes the access list of the file whose lines it
  // holds, and who else may write it is that list's: a list that lets
  // others write lets them write that file too.
  may = false;
  return HostError::None;
}

OwnerOnlySecurity::OwnerOnlySecurity() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    return;
  DWORD size = 0;
  static_cast<void>(::GetTokenInformation(token, TokenUser, nullptr, 0, &size));
  user_.resize(size);
  bool known = size > 0 && ::GetTokenInformation(token, TokenUser, user_.data(), size, &size);
  ::CloseHandle(token);
  if (!known)
    return;
  PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
  list_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
  descriptor_.resize(sizeof(SECURITY_DESCRIPTOR));
  attributes_.resize(sizeof(SECURITY_ATTRIBUTES));
  auto* list = reinterpret_cast<PACL>(list_.data());
  auto* descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(descriptor_.data());
  if (!::InitializeAcl(list, static_cast<DWORD>(list_.size()), ACL_REVISION) ||
      !::AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
      !::InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(descriptor, TRUE, list, FALSE) ||
      !::SetSecurityDescriptorControl(descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return;
  auto* attributes = reinterpret_cast<SECURITY_ATTRIBUTES*>(attributes_.data());
  attributes->nLength = sizeof(SECURITY_ATTRIBUTES);
  attributes->lpSecurityDescriptor = descriptor;
  attributes->bInheritHandle = FALSE;
  made_ = true;
}

void* OwnerOnlySecurity::attributes() {
  return made_ ? attributes_.data() : nullptr;
}

} // namespace host

// File attributes for Windows hosts. Only Win32 code lives here: the
// attributes that a program may set (read-only, hidden, system, archive,
// not indexed) and the security descriptor, its owner, group and access
// list. Lists give rights to accounts and groups: a work file's list is
// its model's entries without their rights to write, after one that lets
// the user of this process read and write it; a meet of two lists is taken
// entry by entry. The local system and the administrators may take any
// file for their own, so their entries are left as they are and do not
// count as others who may write.

#include "common/host/attributes.h"

#include "common/host/system_win32.h"

#include <windows.h>

#include <aclapi.h>

#include <cstddef>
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

// Nothing to do where the failure to read a descriptor says that the file
// system has none; the failure otherwise.
Result<void> noSecurityOr(DWORD error) {
  if (hasNoSecurity(error))
    return {};
  return fromWin32(error);
}

// Gives `to` the parts of a security descriptor that `which` names. A list
// that is protected from what the folder hands down is given as it is, in
// a descriptor marked so: SetSecurityInfo may add the folder's entries to
// it all the same (wine does), which would widen it.
Result<void> setSecurity(NativeHandle to, SECURITY_INFORMATION which, PSID owner, PSID group,
                         PACL list) {
  DWORD error = withRights(to, READ_CONTROL | WRITE_DAC | WRITE_OWNER, [&](HANDLE handle) {
    if (!(which & PROTECTED_DACL_SECURITY_INFORMATION))
      return ::SetSecurityInfo(handle, SE_FILE_OBJECT, which, owner, group, list, nullptr);
    SECURITY_DESCRIPTOR descriptor{};
    if (!::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        (owner && !::SetSecurityDescriptorOwner(&descriptor, owner, FALSE)) ||
        (group && !::SetSecurityDescriptorGroup(&descriptor, group, FALSE)) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
      return ::GetLastError();
    SECURITY_INFORMATION parts = which & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                          DACL_SECURITY_INFORMATION);
    return ::SetKernelObjectSecurity(handle, parts, &descriptor) ? DWORD{ERROR_SUCCESS}
                                                                 : ::GetLastError();
  });
  if (error != ERROR_SUCCESS)
    return Error(ErrorKind::AttributesNotKept, error);
  return {};
}

// True when the list holds an entry that the folder handed down.
bool holdsHandedDown(PACL list) {
  for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (::GetAce(list, i, &entry) && (static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE))
      return true;
  }
  return false;
}

// The access list of `model` as a list of entries of its own, protected
// from what the folder hands down: a copy that gives exactly what the
// model gives, wherever the file lies.
Result<void> copyAccessList(NativeHandle model, NativeHandle to) {
  Security source;
  if (DWORD error = securityOf(model, DACL_SECURITY_INFORMATION, source); error != ERROR_SUCCESS)
    return noSecurityOr(error);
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

Result<void> keepAttributes(NativeHandle from, NativeHandle to) {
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
      return hasNoSecurity(looked) ? Error(ErrorKind::AttributesNotKept, looked)
                                   : fromWin32(looked);
    // The list as the original has it: its own entries, and those that the
    // folder hands down unless it is protected from them, or holds none of
    // them (a folder that hands down nothing, or a host that marks no entry
    // as handed down, as wine). Owner and group only where they differ:
    // giving a file away takes a privilege.
    bool asItIs = source.isProtected || !holdsHandedDown(source.list);
    SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION |
        (asItIs ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    bool ownerDiffers = source.owner && target.owner && !::EqualSid(source.owner, target.owner);
    bool groupDiffers = source.group && target.group && !::EqualSid(source.group, target.group);
    if (ownerDiffers)
      which |= OWNER_SECURITY_INFORMATION;
    if (groupDiffers)
      which |= GROUP_SECURITY_INFORMATION;
    RETURN_IF_ERROR(setSecurity(to, which, ownerDiffers ? source.owner : nullptr,
                                groupDiffers ? source.group : nullptr, source.list));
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
  if (set != ERROR_SUCCESS)
    return Error(ErrorKind::AttributesNotKept, set);
  return {};
}

Result<void> shareAccess(NativeHandle model, NativeHandle to) {
  return copyAccessList(model, to);
}

Result<void> giveNewFileAccess(NativeHandle to) {
  // An empty list of its own, open to what the folder hands down: the
  // access of a file created there now.
  ACL empty{};
  if (!::InitializeAcl(&empty, sizeof empty, ACL_REVISION))
    return fromLastError();
  return setSecurity(to, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                     nullptr, &empty);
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

// The local system and the administrators may make any file their own,
// whatever its list says, as root may on POSIX: an entry for them gives
// them nothing that they lack.
bool isHostSuperuser(PSID sid) {
  return ::IsWellKnownSid(sid, WinLocalSystemSid) ||
         ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// The rights of an entry with its generic rights spelled out as a file's.
DWORD fileRights(DWORD mask) {
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                             FILE_ALL_ACCESS};
  ::MapGenericMask(&mask, &mapping);
  return mask;
}

// The rights that change a file, or let their holder give itself that.
constexpr DWORD kWriting = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                           FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                           WRITE_OWNER;
// What the owner of a work file may do with it, whatever its model gives.
constexpr DWORD kOwnersRights = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE | WRITE_DAC;

// An entry of a list, and what the code here makes of it: one that gives
// rights (with its mask and account where it says them plainly), one that
// gives rights to parts of an object, which a file does not have, or any
// other (a denial).
enum class Grant { Allows, AllowsParts, Other };

struct Entry {
  Grant kind = Grant::Other;
  // Of an entry that allows.
  DWORD* mask = nullptr;
  PSID account = nullptr;
};

Entry entryOf(unsigned char* ace) {
  Entry entry;
  switch (reinterpret_cast<ACE_HEADER*>(ace)->AceType) {
  case ACCESS_ALLOWED_ACE_TYPE:
  case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
    // Both begin as an ACCESS_ALLOWED_ACE: the mask, then the account.
    auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
    entry.kind = Grant::Allows;
    entry.mask = &allowed->Mask;
    entry.account = &allowed->SidStart;
    break;
  }
  case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
  case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
    entry.kind = Grant::AllowsParts;
    break;
  default:
    break;
  }
  return entry;
}

// The entries of `list` that apply to the file itself (not only to what a
// folder hands down), as they would stand in a list of the file's own.
std::vector<std::vector<unsigned char>> ownEntries(PACL list) {
  std::vector<std::vector<unsigned char>> entries;
  for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(list, i, &ace))
      continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceFlags & INHERIT_ONLY_ACE)
      continue;
    auto* start = static_cast<unsigned char*>(ace);
    std::vector<unsigned char> copy(start, start + header->AceSize);
    reinterpret_cast<ACE_HEADER*>(copy.data())->AceFlags &= static_cast<BYTE>(~VALID_INHERIT_FLAGS);
    Entry entry = entryOf(copy.data());
    if (entry.kind == Grant::Allows)
      *entry.mask = fileRights(*entry.mask);
    entries.push_back(std::move(copy));
  }
  return entries;
}

// An entry that allows `rights` to `account`.
std::vector<unsigned char> allowing(PSID account, DWORD rights) {
  DWORD length = ::GetLengthSid(account);
  std::vector<unsigned char> bytes(offsetof(ACCESS_ALLOWED_ACE, SidStart) + length);
  auto* entry = reinterpret_cast<ACCESS_ALLOWED_ACE*>(bytes.data());
  entry->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
  entry->Header.AceSize = static_cast<WORD>(bytes.size());
  entry->Mask = rights;
  ::CopySid(length, &entry->SidStart, account);
  return bytes;
}

// What a descriptor without a list (not one with an empty list) gives:
// everything to everyone.
std::vector<unsigned char> allowingEveryone() {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
    return {};
  std::vector<unsigned char> entry = allowing(everyone, FILE_ALL_ACCESS);
  ::FreeSid(everyone);
  return entry;
}

std::vector<std::vector<unsigned char>> entriesOf(const Security& security) {
  if (security.list == nullptr) {
    std::vector<unsigned char> all = allowingEveryone();
    if (all.empty())
      return {};
    return {std::move(all)};
  }
  return ownEntries(security.list);
}

// Gives `to` a list of its own of `entries`, in their order, protected
// from what the folder hands down.
Result<void> giveList(NativeHandle to, const std::vector<std::vector<unsigned char>>& entries) {
  std::size_t size = sizeof(ACL);
  for (const std::vector<unsigned char>& entry : entries)
    size += entry.size();
  std::vector<unsigned char> bytes(size);
  auto* list = reinterpret_cast<PACL>(bytes.data());
  // The revision that also takes the entries of callbacks and of parts.
  if (!::InitializeAcl(list, static_cast<DWORD>(size), ACL_REVISION_DS))
    return fromLastError();
  for (const std::vector<unsigned char>& entry : entries)
    if (!::AddAce(list, ACL_REVISION_DS, MAXDWORD, const_cast<unsigned char*>(entry.data()),
                  static_cast<DWORD>(entry.size())))
      return fromLastError();
  return setSecurity(to, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                     nullptr, list);
}

PSID userOfProcess(const std::vector<unsigned char>& user) {
  return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

// The list of a work file from the entries that its model's list gives the
// file: first reading and writing for the user of this process, then
// every entry of the model without its rights to write, but those of the
// host's superusers.
Result<void> giveWorkFileList(NativeHandle to,
                              const std::vector<std::vector<unsigned char>>& model) {
  std::vector<unsigned char> user = tokenPart(TokenUser);
  if (user.empty())
    return ErrorKind::AttributesNotKept;
  std::vector<std::vector<unsigned char>> entries = {allowing(userOfProcess(user), kOwnersRights)};
  for (const std::vector<unsigned char>& bytes : model) {
    std::vector<unsigned char> copy = bytes;
    Entry entry = entryOf(copy.data());
    if (entry.kind == Grant::AllowsParts)
      continue;
    if (entry.kind == Grant::Allows && !isHostSuperuser(entry.account)) {
      *entry.mask &= ~kWriting;
      if (*entry.mask == 0)
        continue;
    }
    entries.push_back(std::move(copy));
  }
  return giveList(to, entries);
}

} // namespace

Result<void> limitAccess(NativeHandle model, NativeHandle to) {
  // A list gives rights by accounts and groups, whose members a program
  // cannot list: the meet is taken entry by entry. The file keeps the
  // entries of the user of this process as they are; it keeps the rights
  // of another entry only as far as the model gives the same account, and
  // it takes on the denials of both, before any entry that allows.
  Security given;
  if (DWORD error = securityOf(model, DACL_SECURITY_INFORMATION, given); error != ERROR_SUCCESS)
    return noSecurityOr(error);
  Security file;
  if (DWORD error = securityOf(to, DACL_SECURITY_INFORMATION, file); error != ERROR_SUCCESS)
    return noSecurityOr(error);
  std::vector<unsigned char> user = tokenPart(TokenUser);
  if (user.empty())
    return ErrorKind::AttributesNotKept;
  std::vector<std::vector<unsigned char>> modelEntries = entriesOf(given);
  std::vector<std::vector<unsigned char>> fileEntries = entriesOf(file);
  std::vector<std::vector<unsigned char>> users;
  std::vector<std::vector<unsigned char>> denials;
  std::vector<std::vector<unsigned char>> allowances;
  for (std::vector<unsigned char>& bytes : modelEntries)
    if (entryOf(bytes.data()).kind == Grant::Other)
      denials.push_back(bytes);
  for (std::vector<unsigned char> bytes : fileEntries) {
    Entry entry = entryOf(bytes.data());
    if (entry.kind == Grant::Other) {
      denials.push_back(std::move(bytes));
      continue;
    }
    if (entry.kind == Grant::AllowsParts)
      continue;
    if (::EqualSid(entry.account, userOfProcess(user))) {
      users.push_back(std::move(bytes));
      continue;
    }
    DWORD inBoth = 0;
    for (std::vector<unsigned char>& other : modelEntries) {
      Entry inModel = entryOf(other.data());
      if (inModel.kind == Grant::Allows && ::EqualSid(inModel.account, entry.account))
        inBoth |= *inModel.mask;
    }
    *entry.mask &= inBoth;
    if (*entry.mask != 0)
      allowances.push_back(std::move(bytes));
  }
  std::vector<std::vector<unsigned char>> entries = std::move(users);
  entries.insert(entries.end(), denials.begin(), denials.end());
  entries.insert(entries.end(), allowances.begin(), allowances.end());
  return giveList(to, entries);
}

Result<void> giveWorkFileAccess(NativeHandle model, NativeHandle to) {
  // The handles of the run that writes the file were opened before its
  // list was set, with the rights they asked for.
  Security source;
  if (DWORD error = securityOf(model, DACL_SECURITY_INFORMATION, source); error != ERROR_SUCCESS)
    return noSecurityOr(error);
  return giveWorkFileList(to, entriesOf(source));
}

Result<void> giveTrustedFileAccess(NativeHandle to) {
  // What the folder hands down, as the file's own entries.
  RETURN_IF_ERROR(giveNewFileAccess(to));
  Security handedDown;
  if (DWORD error = securityOf(to, DACL_SECURITY_INFORMATION, handedDown); error != ERROR_SUCCESS)
    return noSecurityOr(error);
  return giveWorkFileList(to, entriesOf(handedDown));
}

bool isOwnFile(NativeHandle handle) {
  Security security;
  return securityOf(handle, OWNER_SECURITY_INFORMATION, security) == ERROR_SUCCESS &&
         security.owner && isUserOrOwner(security.owner);
}

Result<bool> othersMayWrite(NativeHandle handle) {
  Security security;
  if (DWORD error =
          securityOf(handle, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, security);
      error != ERROR_SUCCESS) {
    // A file system without lists lets everyone write who may open it.
    if (hasNoSecurity(error))
      return true;
    return fromWin32(error);
  }
  bool ownerIsUs = security.owner && isUserOrOwner(security.owner);
  bool may = false;
  for (std::vector<unsigned char>& bytes : entriesOf(security)) {
    Entry entry = entryOf(bytes.data());
    // Rights to parts of an object are no file's, and grant nothing here.
    // The user of this process counts as the owner of its own files, which
    // an administrator's process gives to the administrators.
    if (entry.kind == Grant::Allows && (*entry.mask & kWriting) != 0 &&
        !(security.owner && ::EqualSid(entry.account, security.owner)) &&
        !isHostSuperuser(entry.account) && !(ownerIsUs && isUserOrOwner(entry.account)))
      may = true;
  }
  return may;
}

OwnerOnlySecurity::OwnerOnlySecurity() {
  user_ = tokenPart(TokenUser);
  if (user_.empty())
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

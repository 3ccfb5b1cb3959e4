// The signed-in user as the pages last described them: kept in memory only,
// filled by the "UpdateUserInfo" command, read by the title bar and the About
// window. UI thread only, apart from GetInstance.
#pragma once

#include <cstdint>

#include "Singleton.h"
#include "win32/cstring.h"

struct UserInfo {
  CString zid;       // account id
  CString nickname;
  CString avatar;    // path of the user's picture
  int32_t status = 0;  // 0 signed out; 2 member; other values signed in
};

class UserInfoManager : public Singleton<UserInfoManager> {
 public:
  ~UserInfoManager() override;

  // GetUserInfo: the record itself, read and written in place by the caller.
  UserInfo& GetUserInfo() { return info_; }

 private:
  friend class Singleton<UserInfoManager>;
  UserInfoManager();

  UserInfo info_;
};

/*
 * Defines the special members of the user record's holder.
 */
#include "UserInfo.h"

UserInfoManager::UserInfoManager() = default;
UserInfoManager::~UserInfoManager() = default;

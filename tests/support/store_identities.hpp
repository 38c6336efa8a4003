#pragma once
// The identities of a main store, an information centre and a remote store, all with the
// own store 0000, for tests that depend on the installation's role.
#include "platform/store_identity.hpp"

namespace polling::test {

inline const app::StoreIdentity kMain{
    .mainStore = "Y", .informationCenter = false, .stockPost = "N", .defaultStore = "0000"};
inline const app::StoreIdentity kInfoCenter{
    .mainStore = "Y", .informationCenter = true, .stockPost = "N", .defaultStore = "0000"};
inline const app::StoreIdentity kRemote{
    .mainStore = "N", .informationCenter = false, .stockPost = "N", .defaultStore = "0000"};

}  // namespace polling::test

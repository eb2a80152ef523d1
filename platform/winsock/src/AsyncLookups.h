// The program's use of sockets: the start-up count, and the asynchronous lookups that
// WSAAsyncGetHostByName starts and WSACancelAsyncRequest cancels (those calls are defined in
// this unit's source). The count shares the lookups' lock, so that no lookup can start behind
// the last clean-up.
#pragma once

namespace winsock {

// One more use of sockets.
void addSocketsUse();

// One use fewer; false when there was none. The last one cancels every pending lookup
// without posting its message.
bool removeSocketsUse();

bool socketsInUse();

} // namespace winsock

// COvLMsg: a member of a machine-wide channel of the local message engine.
// A group sent by one member reaches every other member (members in the same
// process included; the sender never gets its own group back), and the
// channel keeps the latest value of every item id sent on it.
//
// The channel lives in POSIX shared memory ("/<AMPWARDEN_NAMESPACE>aw.<name>",
// see ovmsgeng/segmentname.h), mode 0660 with the group "ampwarden" when that
// group exists, else 0600: a robust process-shared mutex, a futex word that
// wakes the members, the latest-value store and a ring of recent groups.
// Each member runs one engine thread that calls OnReceive for the groups
// others sent; it sleeps, with no timer, until a group comes or its member
// leaves. The segment goes away with the last member that leaves; one whose
// members all ended without leaving (killed, crashed) starts empty for the
// next member, so that no latest value outlives every member.
//
// No member waits on another process without limit: a member stopped or
// hung while it holds the channel's lock costs others one wait of at most
// 1 s, logged at level 400 with its process id; until it lets go, SendMsg
// fails and GetData reads the store without the lock.
//
// Limits (fixed by the layout, the same in every process): at most 4096
// distinct item ids per channel; a string or buffer value of at most 1024
// bytes; an encoded group of at most 1 MiB; the ring keeps the last 1024
// groups (8 MiB of them). A member that falls further behind loses the
// oldest groups it has not read and logs how many.
#pragma once

#include <atomic>
#include <memory>
#include <shared_mutex>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "contracts/wintypes.h"

class COvLMsgMember;

class AW_EXPORT COvLMsg {
public:
    COvLMsg();
    virtual ~COvLMsg();  // leaves the channel; stops the engine thread first
    COvLMsg(const COvLMsg&) = delete;
    COvLMsg& operator=(const COvLMsg&) = delete;

    // Joins the channel of that name, creating it if no member has. Callers
    // pass an empty id list, a null window, message 0, and 1024 and 128; none
    // of them is used (the sizes are fixed, see above).
    // Nonzero on success; 0 (with a watch-log line) when the channel cannot
    // be opened: no access, a segment of another layout that members still
    // use, anything under the channel's name that a user outside the channel
    // made or that is no plain file (a link, a directory, a pipe, a socket:
    // root removes it and creates the channel afresh), or already joined.
    int InitEngine(const char* name, const CUIntArray& ids, HWND window, UINT message,
                   int storeSize, int ringSize);
    // Stores every item as the latest value of its id, then delivers the
    // group to the other members. 1 on success; 0 (with a watch-log line)
    // when not joined, an item's value is longer than 1024 bytes, the group
    // is longer than 1 MiB encoded, the store has no room for its new ids,
    // or another process holds the channel's lock (see above); then nothing
    // is stored or delivered. Any thread may call it, also while another
    // thread leaves the channel (then it may return 0).
    int SendMsg(COvfDataGroup group, UINT flags);
    // Fills out with the latest value of every stored id, one item per id,
    // by rising id. 1 on success, 0 (out empty) when not joined. Read
    // without the lock (another process holding it), a group being stored
    // may show in part, and the one item its stopped writer was changing is
    // missing.
    int GetData(COvfDataGroup& out);

    // Called on the member's engine thread once per group another member
    // sent, in the order they were published. The group is valid during the
    // call only; the store already holds its items. An exception it throws
    // is logged and dropped. It must not call LeaveEngine or destroy this.
    virtual void OnReceive(COvfDataGroup* group, UINT flags);

    // During OnReceive: the process id of the group's sender, as its member
    // gave it when it sent the group. Every member of the channel can write
    // the channel's memory, so it names who sent a group, not who may.
    unsigned SenderPid() const { return m_senderPid; }

    // Stops the engine thread before a derived object goes away; the
    // destructor of a derived class should call it so that OnReceive never
    // runs on a half-destroyed object. Safe to call twice.
    void LeaveEngine();

private:
    friend class COvLMsgMember;
    unsigned m_senderPid = 0;  // the engine thread's alone
    // Held shared by SendMsg and GetData, exclusively while the member is
    // put in place or taken away, so that a worker thread sending while
    // another thread leaves never uses a member that is gone.
    std::shared_mutex m_memberLock;
    std::atomic<bool> m_leaving{false};
    std::unique_ptr<COvLMsgMember> m_pMember;
};

// Items 769 and 770 to UPS commands.
#include "gwcomm/upscommanddecoder.h"

#include <cstring>

#include "contracts/items.h"

namespace {

constexpr WORD kMarker = 0xFFFF;

int MinutesUp(int seconds) {
    return (seconds + 59) / 60;
}

void TestFor(int seconds, UpsCommand& command) {
    if (seconds == 10) {
        command.kind = UpsCommandKind::TestQuick;
    } else if (seconds == kMarker) {
        command.kind = UpsCommandKind::TestUntilLow;
    } else if (seconds <= 0) {
        command.kind = UpsCommandKind::CancelTest;
    } else {
        command.kind = UpsCommandKind::TestMinutes;
        command.minutes = MinutesUp(seconds);
    }
}

bool IsInteger(COvfData::Kind kind) {
    return kind != COvfData::kNone && kind != COvfData::kFloat && kind != COvfData::kString &&
           kind != COvfData::kBuffer;
}

}  // namespace

bool DecodeUpsCommand(const COvfData& item, UpsCommand& command) {
    if (item.m_nID == kItemCmdUpsBeeper) {
        command = UpsCommand();
        command.kind = UpsCommandKind::BeeperToggle;
        return true;
    }
    if (item.m_nID != kItemCmdUpsSelfTest && item.m_nID != kItemCmdUpsTurnOff) {
        return false;
    }
    UpsCommand decoded;
    const bool test = item.m_nID == kItemCmdUpsSelfTest;
    if (IsInteger(item.GetKind())) {
        const int value = item.Get_int();
        if (test) {
            TestFor(value, decoded);
        } else if (value < 0) {
            decoded.kind = UpsCommandKind::CancelTurnOff;
        } else {
            decoded.kind = UpsCommandKind::TurnOffRestore;
            decoded.delaySeconds = value;
            decoded.restoreMinutes = 0;
        }
        command = decoded;
        return true;
    }
    if (item.GetKind() != COvfData::kBuffer || item.Get_BufferLength() != 8) {
        return false;
    }
    WORD words[4];
    std::memcpy(words, item.Get_Buffer(), sizeof words);
    if (words[0] != kMarker || words[2] != kMarker) {
        return false;
    }
    if (test) {
        TestFor(words[1], decoded);
    } else if (words[1] == kMarker) {
        decoded.kind = UpsCommandKind::CancelTurnOff;
    } else if (words[3] == 0) {
        decoded.kind = UpsCommandKind::TurnOff;
        decoded.delaySeconds = words[1];
    } else {
        decoded.kind = UpsCommandKind::TurnOffRestore;
        decoded.delaySeconds = words[1];
        decoded.restoreMinutes = MinutesUp(words[3]);
    }
    command = decoded;
    return true;
}

bool EncodeUpsCommand(const UpsCommand& command, COvfData& item) {
    auto buffer = [&item](UINT id, int duration, int restore) {
        if (duration < 0 || duration >= kMarker || restore < 0 || restore >= kMarker) {
            return false;
        }
        const WORD words[4] = {kMarker, static_cast<WORD>(duration), kMarker,
                               static_cast<WORD>(restore)};
        item.m_nID = id;
        item.Set_Buffer(reinterpret_cast<const BYTE*>(words), sizeof words);
        return true;
    };
    switch (command.kind) {
        case UpsCommandKind::TestQuick:
            item.m_nID = kItemCmdUpsSelfTest;
            item.Set_int(10);
            return true;
        case UpsCommandKind::TestUntilLow:
            item.m_nID = kItemCmdUpsSelfTest;
            item.Set_int(kMarker);
            return true;
        case UpsCommandKind::TestMinutes:
            return command.minutes > 0 && buffer(kItemCmdUpsSelfTest, command.minutes * 60, 0);
        case UpsCommandKind::CancelTest:
            item.m_nID = kItemCmdUpsSelfTest;
            item.Set_int(0);
            return true;
        case UpsCommandKind::TurnOff:
            return buffer(kItemCmdUpsTurnOff, command.delaySeconds, 0);
        case UpsCommandKind::TurnOffRestore:
            if (command.restoreMinutes == 0 && command.delaySeconds >= 0) {
                item.m_nID = kItemCmdUpsTurnOff;
                item.Set_int(command.delaySeconds);
                return true;
            }
            return command.restoreMinutes > 0 &&
                   buffer(kItemCmdUpsTurnOff, command.delaySeconds, command.restoreMinutes * 60);
        case UpsCommandKind::CancelTurnOff:
            item.m_nID = kItemCmdUpsTurnOff;
            item.Set_int(-1);
            return true;
        case UpsCommandKind::BeeperToggle:
            item.m_nID = kItemCmdUpsBeeper;
            item.Set_int(1);
            return true;
    }
    return false;
}

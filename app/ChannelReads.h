#pragma once

#include <array>
#include <cstdint>

#include "device/RegisterMap.h"
#include "device/RequestCode.h"
#include "ui_frmMain.h"

namespace velq {

// One channel-value read: the button that asks for it, its RequestCode and the
// box its reply fills. Both the buttons and the decoder walk the same table.
struct ChannelValueRead {
    RequestCode code;
    QLineEdit* Ui::frmMain::*box;
    QPushButton* Ui::frmMain::*button;
};

// CH1 .. CH12 in channel order: entry ch reads reg::ChannelValue + ch, and the
// read of all channels fills the boxes in this order.
inline constexpr std::array<ChannelValueRead, kChannelCount> kChannelValueReads = {{
    {RequestCode::ReadCH1, &Ui::frmMain::CH1, &Ui::frmMain::Command8},
    {RequestCode::ReadCH2, &Ui::frmMain::CH2, &Ui::frmMain::Command9},
    {RequestCode::ReadCH3, &Ui::frmMain::CH3, &Ui::frmMain::Command10},
    {RequestCode::ReadCH4, &Ui::frmMain::CH4, &Ui::frmMain::Command11},
    {RequestCode::ReadCH5, &Ui::frmMain::CH5, &Ui::frmMain::Command31},
    {RequestCode::ReadCH6, &Ui::frmMain::CH6, &Ui::frmMain::Command30},
    {RequestCode::ReadCH7, &Ui::frmMain::CH7, &Ui::frmMain::Command29},
    {RequestCode::ReadCH8, &Ui::frmMain::CH8, &Ui::frmMain::Command28},
    {RequestCode::ReadCH9, &Ui::frmMain::CH9, &Ui::frmMain::Command19},
    {RequestCode::ReadCH10, &Ui::frmMain::CH10, &Ui::frmMain::Command18},
    {RequestCode::ReadCH11, &Ui::frmMain::CH11, &Ui::frmMain::Command17},
    {RequestCode::ReadCH12, &Ui::frmMain::CH12, &Ui::frmMain::Command16},
}};

}  // namespace velq

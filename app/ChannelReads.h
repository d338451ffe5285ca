#pragma once

#include <array>
#include <cstdint>

#include "device/RegisterMap.h"
#include "ui_frmMain.h"

namespace velq {

// One channel-value read: the button that asks for it and the box its reply
// fills. Both the buttons and the readings walk the same table.
struct ChannelValueRead {
    QLineEdit* Ui::frmMain::*box;
    QPushButton* Ui::frmMain::*button;
};

// CH1 .. CH12 in channel order: entry ch reads reg::ChannelValue + ch (see
// ReadChannelValue), and the read of all channels fills the boxes in this order.
inline constexpr std::array<ChannelValueRead, kChannelCount> kChannelValueReads = {{
    {&Ui::frmMain::CH1, &Ui::frmMain::Command8},
    {&Ui::frmMain::CH2, &Ui::frmMain::Command9},
    {&Ui::frmMain::CH3, &Ui::frmMain::Command10},
    {&Ui::frmMain::CH4, &Ui::frmMain::Command11},
    {&Ui::frmMain::CH5, &Ui::frmMain::Command31},
    {&Ui::frmMain::CH6, &Ui::frmMain::Command30},
    {&Ui::frmMain::CH7, &Ui::frmMain::Command29},
    {&Ui::frmMain::CH8, &Ui::frmMain::Command28},
    {&Ui::frmMain::CH9, &Ui::frmMain::Command19},
    {&Ui::frmMain::CH10, &Ui::frmMain::Command18},
    {&Ui::frmMain::CH11, &Ui::frmMain::Command17},
    {&Ui::frmMain::CH12, &Ui::frmMain::Command16},
}};

}  // namespace velq

#pragma once

#include <array>
#include <cstdint>

#include "device/RegisterMap.h"
#include "ui_frmMain.h"

namespace velq {

// One channel-value read: the button that asks for it, its RequestCode and the
// box its reply fills. Both the buttons and the decoder walk the same table.
struct ChannelValueRead {
    std::int32_t code;
    QLineEdit* Ui::frmMain::*box;
    QPushButton* Ui::frmMain::*button;
};

// CH1 .. CH12 in channel order: entry ch reads reg::ChannelValue + ch, and the
// read of all channels fills the boxes in this order.
inline constexpr std::array<ChannelValueRead, kChannelCount> kChannelValueReads = {{
    {2, &Ui::frmMain::CH1, &Ui::frmMain::Command8},
    {3, &Ui::frmMain::CH2, &Ui::frmMain::Command9},
    {4, &Ui::frmMain::CH3, &Ui::frmMain::Command10},
    {5, &Ui::frmMain::CH4, &Ui::frmMain::Command11},
    {11, &Ui::frmMain::CH5, &Ui::frmMain::Command31},
    {12, &Ui::frmMain::CH6, &Ui::frmMain::Command30},
    {13, &Ui::frmMain::CH7, &Ui::frmMain::Command29},
    {14, &Ui::frmMain::CH8, &Ui::frmMain::Command28},
    {16, &Ui::frmMain::CH9, &Ui::frmMain::Command19},
    {17, &Ui::frmMain::CH10, &Ui::frmMain::Command18},
    {18, &Ui::frmMain::CH11, &Ui::frmMain::Command17},
    {19, &Ui::frmMain::CH12, &Ui::frmMain::Command16},
}};

}  // namespace velq

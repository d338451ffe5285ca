/*
 * Checks the requests built for the module, byte for byte and without the CRC, against frames
 * written as hex text. Each builder returns the Modbus request together with the code under which
 * its reply is later read. Builders that take a channel return an optional that is empty for a
 * channel outside the module, and helpers turn list selections and signed numbers into the 16-bit
 * words to be written.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "device/Requests.h"
#include "modbus/FrameCodec.h"

using namespace velq;

namespace {

// Every request the window sends, against the hex text the window has always
// handed to the request cycle for it (without the CRC, as typed there, lower
// case pieces included). The frame must be byte for byte the one that text gives.
TEST(Requests, EveryRequestIsTheFrameOfItsHexText) {
    // Twelve words of 0x0002, 24 bytes in all, to match the count 0c and the byte count 18 that
    // precede them in the row.
    const std::string all12 =
        " 00 02 00 02 00 02 00 02 00 02 00 02 00 02 00 02 00 02 00 02 00 02 00 02";
    // 0x42 is the type code at index 5, repeated for the twelve channels.
    const std::string all12Type =
        " 00 42 00 42 00 42 00 42 00 42 00 42 00 42 00 42 00 42 00 42 00 42 00 42";
    struct Row {
        const char* name;
        // Optional so that builders that can refuse a channel and builders without one fit in the
        // same column.
        std::optional<DeviceRequest> request;
        // The twelve channel value reads have a code each, while other reads share one code for
        // all channels. Plain writes share Write, but the reset has its own code because its echo
        // is read as a confirmation.
        RequestCode code;
        std::string text;
    };
    // Channels count from 0 and are added to the base register of their block: channel values
    // start at 0x28, so CH12 is 0x28 + 11 = 0x33, and analog types start at 0xC8, so CH3 is 0xCA.
    // Input enable and sensor enable use the same registers, so their CH12 reads give equal frames
    // and differ in code alone. Protocol 1 and Protocol 2 raw reads share register 0x0B and differ
    // by function, 03 against 04. Limits are given in tenths, so 12.5 is passed as 125 and sent as
    // 00 7D.
    const Row rows[] = {
        {"CH1", ReadChannelValue(1, 0), RequestCode::ReadCH1, "01 03 00 28 00 01"},
        {"CH4", ReadChannelValue(1, 3), RequestCode::ReadCH4, "01 03 00 2B 00 01"},
        {"CH5", ReadChannelValue(1, 4), RequestCode::ReadCH5, "01 03 00 2C 00 01"},
        {"CH8", ReadChannelValue(1, 7), RequestCode::ReadCH8, "01 03 00 2F 00 01"},
        {"CH9", ReadChannelValue(1, 8), RequestCode::ReadCH9, "01 03 00 30 00 01"},
        {"CH12 station 0", ReadChannelValue(0, 11), RequestCode::ReadCH12, "00 03 00 33 00 01"},
        {"all", ReadAllChannelValues(1), RequestCode::ReadAllChannels, "01 03 00 28 00 0c"},
        {"temperature", ReadTemperature(247), RequestCode::ReadTemperature, "F7 03 00 20 00 01"},
        {"station", ReadStationAddress(1), RequestCode::ReadStationAddress, "01 03 00 1E 00 01"},
        {"baud", ReadBaudRate(1), RequestCode::ReadBaudRate, "01 03 00 1F 00 01"},
        {"ID", ReadRandomId(255), RequestCode::ReadRandomId, "FF 03 00 21 00 01"},
        {"sensor type", ReadSensorType(1), RequestCode::ReadSensorType, "01 03 00 DC 00 01"},
        {"stop bits", ReadStopBits(1), RequestCode::ReadStopBits, "01 03 00 22 00 01"},
        {"parity", ReadParity(1), RequestCode::ReadParity, "01 03 00 23 00 01"},
        {"analog type CH12", ReadAnalogType(1, 11), RequestCode::ReadAnalogType,
         "01 03 00 D3 00 01"},
        {"calibration CH12", ReadCalibration(1, 11), RequestCode::ReadCalibration,
         "01 03 01 87 00 01"},
        {"upper CH1", ReadUpperLimit(1, 0), RequestCode::ReadUpperLimit, "01 03 00 3C 00 01"},
        {"lower CH12", ReadLowerLimit(1, 11), RequestCode::ReadLowerLimit, "01 03 00 5B 00 01"},
        {"input enable CH12", ReadInputEnable(1, 11), RequestCode::ReadInputEnable,
         "01 03 02 63 00 01"},
        {"sensor enable CH12", ReadSensorEnable(1, 11), RequestCode::ReadSensorEnable,
         "01 03 02 63 00 01"},
        {"raw 1 CH12", ReadRawValue(1, RawLayout::Protocol1, 11), RequestCode::ReadRawProtocol1,
         "01 03 00 0B 00 01"},
        {"raw 2 CH12", ReadRawValue(1, RawLayout::Protocol2, 11), RequestCode::ReadRawProtocol2,
         "01 04 00 0B 00 01"},
        {"raw Kestra CH12", ReadRawValue(1, RawLayout::Kestra, 11), RequestCode::ReadRawKestra,
         "01 03 01 9B 00 01"},
        {"station 5", WriteStationAddress(1, 5), RequestCode::Write, "01 06 00 1E 00 05"},
        {"station 300", WriteStationAddress(1, 300), RequestCode::Write, "01 06 00 1E 01 2C"},
        {"station 65535", WriteStationAddress(1, 65535), RequestCode::Write, "01 06 00 1E FF FF"},
        {"baud 115200", WriteBaudRate(1, ListIndexWord(11)), RequestCode::Write,
         "01 06 00 1F 00 0B"},
        {"stop bits 2", WriteStopBits(1, ListIndexWord(2)), RequestCode::Write,
         "01 06 00 22 00 02"},
        {"parity odd", WriteParity(1, ListIndexWord(1)), RequestCode::Write, "01 06 00 23 00 01"},
        {"reboot", Reboot(1, 0xBEEF), RequestCode::Write, "01 06 00 25 BE EF"},
        {"reset", ResetComm(1, 0x0A0B), RequestCode::ResetComm, "01 06 01 09 0A 0B"},
        {"sensor N", WriteSensorType(1, *SensorTypeWord(9)), RequestCode::Write,
         "01 06 00 DC 00 17"},
        {"analog 4~20mA CH3", WriteAnalogType(1, 2, *AnalogTypeWord(5)), RequestCode::Write,
         "01 06 00 CA 00 42"},
        {"input enable CH1", WriteInputEnable(1, 0, ListIndexWord(2)), RequestCode::Write,
         "01 06 02 58 00 02"},
        {"sensor enable CH12", WriteSensorEnable(1, 11, ListIndexWord(1)), RequestCode::Write,
         "01 06 02 63 00 01"},
        {"upper -3276.8 CH12", WriteUpperLimit(1, 11, -32768), RequestCode::Write,
         "01 06 00 47 80 00"},
        {"lower 12.5 CH1", WriteLowerLimit(1, 0, 125), RequestCode::Write, "01 06 00 50 00 7D"},
        {"calibration -12 CH12", WriteCalibration(1, 11, -12), RequestCode::Write,
         "01 06 01 87 FF F4"},
        {"all input enable", WriteAllInputEnable(1, ListIndexWord(2)), RequestCode::Write,
         "01 10 02 58 00 0c 18" + all12},
        {"all analog type", WriteAllAnalogType(1, *AnalogTypeWord(5)), RequestCode::Write,
         "01 10 00 c8 00 0c 18" + all12Type},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Ends the test here if a builder refused, because the lines below dereference the
        // optional.
        ASSERT_TRUE(r.request.has_value());
        EXPECT_EQ(r.request->code, r.code);
        // The text mixes upper and lower case hex digits, and the parser must take both; an
        // unreadable row would give no bytes and stop the test.
        const std::optional<Bytes> expected = GetByteArrForHexString(r.text, " ");
        ASSERT_TRUE(expected.has_value());
        // Both sides are printed as hex, so a failure shows the two frames as text, and case
        // differences in the row have no effect.
        EXPECT_EQ(GetHEXString(RequestBytes(r.request->request)), GetHEXString(*expected));
    }
}

// A channel outside CH1 .. CH12 is no request at all, never a neighbouring register.
TEST(Requests, AChannelOutsideTheModuleIsNoRequest) {
    // -1 and 12 are the nearest misses on either side. Without the range check, channel 12 would
    // turn the channel value read into 0x28 + 12 = 0x34, and channel -1 would turn a lower limit
    // write into 0x4F.
    for (const int ch : {-1, 12, 13, 255, -2048}) {
        SCOPED_TRACE(ch);
        EXPECT_FALSE(ReadChannelValue(1, ch));
        EXPECT_FALSE(ReadAnalogType(1, ch));
        EXPECT_FALSE(ReadCalibration(1, ch));
        EXPECT_FALSE(ReadUpperLimit(1, ch));
        EXPECT_FALSE(ReadLowerLimit(1, ch));
        EXPECT_FALSE(ReadInputEnable(1, ch));
        EXPECT_FALSE(ReadSensorEnable(1, ch));
        EXPECT_FALSE(ReadRawValue(1, RawLayout::Kestra, ch));
        // The words passed to the writes are ones the register could take, so a refusal can come
        // from the channel alone.
        EXPECT_FALSE(WriteAnalogType(1, ch, 0x2A));
        EXPECT_FALSE(WriteInputEnable(1, ch, 0));
        EXPECT_FALSE(WriteSensorEnable(1, ch, 0));
        EXPECT_FALSE(WriteUpperLimit(1, ch, 0));
        EXPECT_FALSE(WriteLowerLimit(1, ch, 0));
        EXPECT_FALSE(WriteCalibration(1, ch, 0));
    }
}

// A list index goes out unchanged, while the type words are looked up in a table: position 5
// becomes 0x42 for analog types and position 2 becomes 0x10 for sensor types.
TEST(Requests, RegisterWords) {
    EXPECT_EQ(ListIndexWord(0), 0x0000);
    EXPECT_EQ(ListIndexWord(11), 0x000B);
    EXPECT_EQ(AnalogTypeWord(0), 0x2A);
    EXPECT_EQ(AnalogTypeWord(5), 0x42);
    // A position past the table, or -1 for no selection, gives an empty result, so callers must
    // check before using the word.
    EXPECT_FALSE(AnalogTypeWord(6));
    EXPECT_FALSE(AnalogTypeWord(-1));
    EXPECT_EQ(SensorTypeWord(0), 0x00);
    EXPECT_EQ(SensorTypeWord(2), 0x10);
    EXPECT_FALSE(SensorTypeWord(10));
    EXPECT_FALSE(SensorTypeWord(-1));
    // Negative numbers go out in two's complement: -1 is 65536 - 1 = 0xFFFF.
    EXPECT_EQ(SignedWord(-1), 0xFFFF);
    EXPECT_EQ(SignedWord(-32768), 0x8000);
    // The address fills the whole word: 300 is 256 + 44, so 0x012C, and is not cut to its low byte
    // 0x2C.
    EXPECT_EQ(StationAddressWord(300), 0x012C);
    EXPECT_EQ(StationAddressWord(65535), 0xFFFF);
}

}  // namespace

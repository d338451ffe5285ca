/*
 * Holds the form by reference but its own copies of hooks and settings, so the form must outlive
 * the decoder.
 */
#include "decode/ReplyDecoder.h"

#include "ui_frmMain.h"

namespace velq {

ReplyDecoder::ReplyDecoder(Ui::frmMain& ui, WindowHooks hooks, const SystemSettings& settings)
    : m_ui(ui), m_hooks(std::move(hooks)), m_settings(settings) {}

ReplyDecoder::~ReplyDecoder() = default;

void ReplyDecoder::Decode(std::int32_t, const Bytes&) {}

void ReplyDecoder::DecodeRaw(std::int32_t, const Bytes&) {}

}  // namespace velq

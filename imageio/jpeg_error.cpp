// The JPEG codecs' libjpeg error manager: messages into the handler record,
// then a longjmp to the caller's setjmp (see jpeg_error.h).
#include "imageio/jpeg_error.h"
#include "os/file_access.h"

#include "imageio/decode_warnings.h"

#include <cerrno>
#include <cstring>

#include <jerror.h>

namespace {

[[noreturn]] void Stop(JpegErrorHandler& handler) {
    std::longjmp(handler.jump, 1);
}

[[noreturn]] void ErrorExit(j_common_ptr common) {
    JpegErrorHandler& handler = JpegHandler(common);
    handler.stoppedByWarning = false;
    handler.code = common->err->msg_code;
    common->err->format_message(common, handler.message);
    Stop(handler);
}

// msg_level -1 is a warning (damaged data, a cut-short file); 0 and above
// are trace messages, which are dropped. A warning the level lets pass is
// noted; after the last row every one is, unless warnings refuse.
void EmitMessage(j_common_ptr common, int msgLevel) {
    if (msgLevel >= 0) return;
    JpegErrorHandler& handler = JpegHandler(common);
    common->err->num_warnings++;
    if (!handler.warningsStop) return;
    const int index = JpegFlawIndex(common->err->msg_code);
    const JpegFlaw& flaw = JpegFlawAt(index);
    if (handler.afterLastRow && handler.failOn != FailLevel::Warning) {
        handler.passedAfterLastRow |= 1u << index;
        return;
    }
    const FlawEffect effect = handler.multiScan ? flaw.heldEffect : flaw.effect;
    if (!FlawRefuses(effect, handler.failOn)) {
        if (effect != FlawEffect::PixelsDamaged) {
            handler.passed |= 1u << index;
        } else if (handler.firstDamagedRow < 0) {
            handler.firstDamagedRow = handler.row;
            handler.damagedIndex = index;
        }
        return;
    }
    handler.stoppedByWarning = true;
    handler.code = common->err->msg_code;
    common->err->format_message(common, handler.message);
    Stop(handler);
}

void OutputMessage(j_common_ptr) {}

}  // namespace

void InstallJpegErrorHandler(JpegErrorHandler& handler, jpeg_common_struct& common) {
    common.err = jpeg_std_error(&handler.mgr);
    handler.mgr.error_exit = ErrorExit;
    handler.mgr.emit_message = EmitMessage;
    handler.mgr.output_message = OutputMessage;
}

void StopJpegWithSystemError(j_common_ptr common, const char* id) {
    JpegErrorHandler& handler = JpegHandler(common);
    handler.ownErrno = errno;
    handler.ownId = id;
    handler.ownSystemText = true;
    handler.stoppedByWarning = false;
    handler.code = -1;
    Stop(handler);
}

void StopJpeg(j_common_ptr common, const char* id) {
    JpegErrorHandler& handler = JpegHandler(common);
    handler.ownId = id;
    handler.ownSystemText = false;
    handler.stoppedByWarning = false;
    handler.code = -1;
    Stop(handler);
}

Message JpegOwnMessage(const JpegErrorHandler& handler) {
    if (handler.ownId == nullptr) return Msg("jpeg-bad", {{"library_text", handler.message}});
    if (!handler.ownSystemText) return Msg(handler.ownId);
    return Msg(handler.ownId, {{"system_text", StreamErrorReason(handler.ownErrno)}});
}

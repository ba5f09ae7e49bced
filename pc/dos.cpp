#include "pc/dos.h"

#include <utility>

namespace pc {

namespace {

constexpr uint16_t kStdin = 0, kStdout = 1, kStderr = 2, kStdaux = 3, kStdprn = 4;

template <typename T>
void finish(Registers& regs, const DosResult<T>& result) {
  if (const auto* error = std::get_if<DosError>(&result)) {
    regs.fail(error->code);
  } else {
    regs.succeed(static_cast<uint16_t>(std::get<0>(result)));
  }
}
}  // namespace

// What the sysop should know of a failure goes to the log.
const DosResult<uint16_t>& Dos::reported(const DosResult<uint16_t>& result) const {
  const auto* error = std::get_if<DosError>(&result);
  if (error && !error->refusal.empty() && hooks_.log) hooks_.log(error->refusal);
  return result;
}

void Dos::service(Registers& regs) {
  switch (regs.ah()) {
    case 0x02:
      return fn_display_output(regs);
    case 0x25:
      return fn_set_vector(regs);
    case 0x2A:
      return fn_get_date(regs);
    case 0x2C:
      return fn_get_time(regs);
    case 0x35:
      return fn_get_vector(regs);
    case 0x3D:
      return fn_open(regs);
    case 0x3E:
      return fn_close(regs);
    case 0x3F:
      return fn_read(regs);
    case 0x40:
      return fn_write(regs);
    case 0x42:
      return fn_seek(regs);
    case 0x4B:
      return fn_exec(regs);
    case 0x4C:
      return fn_terminate(regs);
    default:
      regs.fail(dos_error::kInvalidFunction);
      return;
  }
}

// 02h: DL to the console.
void Dos::fn_display_output(Registers& regs) {
  console_.put(regs.dl());
  regs.set_al(regs.dl());
}

// 25h: AL vector number, the pointer names the new handler.
void Dos::fn_set_vector(Registers& regs) {
  const auto* handler = static_cast<const InterruptHandler*>(regs.ptr);
  cpu_.set_vector(regs.al(), handler ? *handler : InterruptHandler());
}

// 35h: AL vector number; the handler is copied to where the pointer says.
void Dos::fn_get_vector(Registers& regs) {
  if (auto* out = static_cast<InterruptHandler*>(regs.ptr)) *out = cpu_.vector(regs.al());
}

// 2Ah: CX year, DH month, DL day, AL day of the week.
void Dos::fn_get_date(Registers& regs) {
  const host::LocalTime now = hooks_.local_time();
  regs.cx = static_cast<uint16_t>(now.year);
  regs.set_dh(static_cast<uint8_t>(now.month));
  regs.set_dl(static_cast<uint8_t>(now.day));
  regs.set_al(static_cast<uint8_t>(now.weekday));
}

// 2Ch: CH hour, CL minute, DH second, DL hundredths.
void Dos::fn_get_time(Registers& regs) {
  const host::LocalTime now = hooks_.local_time();
  regs.set_ch(static_cast<uint8_t>(now.hour));
  regs.set_cl(static_cast<uint8_t>(now.minute));
  regs.set_dh(static_cast<uint8_t>(now.second));
  regs.set_dl(static_cast<uint8_t>(now.hundredths));
}

// 3Dh: AL access and sharing mode, the pointer names the file; AX handle.
void Dos::fn_open(Registers& regs) {
  const char* name = static_cast<const char*>(regs.ptr);
  finish(regs, reported(files_.open(name ? name : "", regs.al())));
}

// 3Eh: BX handle. The standard devices stay open.
void Dos::fn_close(Registers& regs) {
  if (regs.bx < DosFiles::kFirstHandle) {
    regs.succeed(0);
    return;
  }
  finish(regs, reported(files_.close(regs.bx)));
}

// 3Fh: BX handle, CX count, the pointer the buffer; AX bytes read.
void Dos::fn_read(Registers& regs) {
  if (regs.bx < DosFiles::kFirstHandle) {
    regs.succeed(0);  // no console input through handles on this machine
    return;
  }
  finish(regs, files_.read(regs.bx, regs.ptr, regs.cx));
}

// 40h: BX handle, CX count, the pointer the bytes; AX bytes written.
// Standard output and standard error are the console.
void Dos::fn_write(Registers& regs) {
  const auto* bytes = static_cast<const uint8_t*>(regs.ptr);
  switch (regs.bx) {
    case kStdout:
    case kStderr:
      for (uint16_t i = 0; i < regs.cx; ++i) console_.put(bytes[i]);
      regs.succeed(regs.cx);
      return;
    case kStdin:
    case kStdaux:
    case kStdprn:
      regs.succeed(regs.cx);
      return;
    default:
      finish(regs, reported(files_.write(regs.bx, bytes, regs.cx)));
      return;
  }
}

// 42h: BX handle, AL origin, CX:DX offset; DX:AX new position.
void Dos::fn_seek(Registers& regs) {
  const auto offset = static_cast<int32_t>((static_cast<uint32_t>(regs.cx) << 16) | regs.dx);
  const DosResult<uint32_t> result = files_.seek(regs.bx, offset, regs.al());
  if (const auto* position = std::get_if<uint32_t>(&result)) {
    regs.succeed(static_cast<uint16_t>(*position));
    regs.dx = static_cast<uint16_t>(*position >> 16);
  } else {
    regs.fail(std::get<DosError>(result).code);
  }
}

// 4Bh: runs the command line the pointer names (none: the interpreter);
// AX its exit status.
void Dos::fn_exec(Registers& regs) {
  const int status =
      hooks_.run_command ? hooks_.run_command(static_cast<const char*>(regs.ptr)) : -1;
  if (status < 0) {
    regs.fail(dos_error::kFileNotFound);
  } else {
    regs.succeed(static_cast<uint16_t>(status));
  }
}

// 4Ch: AL exit code.
void Dos::fn_terminate(Registers& regs) {
  if (hooks_.terminate) hooks_.terminate(regs.al());
}

}  // namespace pc

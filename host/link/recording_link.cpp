/*
 * The line is set before the recorder, whose terminal-type callback asks it for the peer's type,
 * empty where none is known.
 */
#include "host/link/recording_link.h"

namespace host {

RecordingLink::RecordingLink(std::unique_ptr<Link> line, UniqueFd file,
                             SessionRecorder::Settings settings, const Clock& clock,
                             SessionRecorder::Log log)
    : line_(std::move(line)),
      recorder_(std::move(file), std::move(settings), clock, std::move(log), [this] {
        const auto peer = line_->peer_terminal();
        return peer ? peer->type : std::string();
      }) {}

}  // namespace host

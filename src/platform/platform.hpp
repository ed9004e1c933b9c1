#pragma once
// Our own layer over the operating system: one header per service, posix and win implementations.
// Each service adds its header here.
#include "platform/clock.hpp"
#include "platform/datadir.hpp"
#include "platform/env.hpp"
#include "platform/file_dialog.hpp"
#include "platform/file_lock.hpp"
#include "platform/files.hpp"
#include "platform/home.hpp"
#include "platform/launch.hpp"
#include "platform/memory.hpp"
#include "platform/process.hpp"
#include "platform/process_wait.hpp"
#include "platform/protect.hpp"
#include "platform/tempdir.hpp"
#include "platform/udp_socket.hpp"

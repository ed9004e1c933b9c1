#pragma once
// Our own layer over the operating system: one header per service, posix and win implementations.
// Each service adds its header here.
#include "platform/datadir.hpp"
#include "platform/files.hpp"
#include "platform/protect.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"
#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "platform/home.hpp"
#include "platform/udp_socket.hpp"
#include "platform/launch.hpp"
#include "platform/process_wait.hpp"

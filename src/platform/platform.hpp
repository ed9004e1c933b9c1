#pragma once
// Our own layer over the operating system: one header per service, posix and win implementations.
// Each service adds its header here.

#pragma once

// curl_global_init, once per process, before the first handle of any kind.
void InitCurlOnce();

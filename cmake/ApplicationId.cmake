# The application identifier as the program forms it: the service host's labels reversed, then ".kestrune".
string(REPLACE "." ";" _host_labels "${KESTRUNE_SERVICE_HOST}")
list(REVERSE _host_labels)
list(JOIN _host_labels "." KESTRUNE_APPLICATION_ID)
string(APPEND KESTRUNE_APPLICATION_ID ".kestrune")

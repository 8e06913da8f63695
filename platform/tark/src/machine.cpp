// placeholder, replaced by the machine implementation

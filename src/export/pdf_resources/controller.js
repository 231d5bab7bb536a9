var showText = true;
